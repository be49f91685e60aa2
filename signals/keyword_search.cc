/*
 * True on the first keyword the text holds; an empty list gives false.
 */
#include "signals/keyword_search.h"

bool holds_any(std::string_view text, std::initializer_list<std::string_view> keywords) {
  for (const auto keyword : keywords)
    if (holds(text, keyword)) return true;
  return false;
}
