// A reader rule: a condition on the upper-cased text, the console text printed when it holds,
// and the parser that turns the text into a signal line.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

#include "signals/keyword_search.h"

/// A parser: from the (upper-cased or combined) text and the trade id to a signal line.
/// Throws ParseError when it cannot complete.
using Parser = std::string (*)(std::string_view text, std::string_view trade_id);

/// The upper-cased text that the conditions test, with its capital letters taken once for all
/// of them: a keyword missing one of them is never searched for, and most are missing from a
/// short reply. A long text holds most letters anyway; there all count as present, and every
/// keyword is searched for.
struct RuleText {
  RuleText(std::string_view upper_text)
      : text(upper_text), letters(upper_text.size() <= 32 ? letters_of(upper_text) : ~std::uint32_t{0}) {}
  RuleText(const std::string& upper_text) : RuleText(std::string_view(upper_text)) {}
  /// holds(text, keyword)
  bool holds(Keyword keyword) const { return ::holds(text, letters, keyword); }
  /// holds_any(text, keywords)
  bool holds_any(std::initializer_list<Keyword> keywords) const {
    for (const Keyword keyword : keywords)
      if (holds(keyword)) return true;
    return false;
  }
  std::string_view text;
  std::uint32_t letters;
};

struct ReaderRule {
  bool (*condition)(const RuleText& text);
  std::string_view console_text;
  Parser parser;
};

/// A parser could not complete; what() says why.
class ParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
