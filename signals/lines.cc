/*
 * Splits text into lines and cuts a line at its first space or parenthesis; every result is a view
 * into the caller's text, which must outlive it.
 */
#include "signals/lines.h"

#include <cstring>

namespace {
std::vector<std::string_view> split_at(std::string_view text, char separator) {
  // Counts the separators first so the vector is reserved once: n separators give n + 1 parts, so
  // "A\nB\n" gives "A", "B", "".
  std::size_t count = 1;
  for (const char* at = text.data(), *end = at + text.size();
       (at = static_cast<const char*>(std::memchr(at, separator, static_cast<std::size_t>(end - at)))) != nullptr; ++at)
    ++count;
  std::vector<std::string_view> parts;
  parts.reserve(count);
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}
}  // namespace

std::vector<std::string_view> split_lines(std::string_view text) { return split_at(text, '\n'); }

std::string_view first_word(std::string_view line) { return line.substr(0, line.find(' ')); }

std::string_view cut_before_parenthesis(std::string_view line) { return line.substr(0, line.find('(')); }
