#include "signals/target_indexes.h"

#include <unicode/umachine.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "signals/keyword_search.h"
#include "signals/unicode.h"

namespace {

// The index of a target label: the digit 1 to 9 after "TP", "TARGET" or "PROFIT" (directly or
// after spaces) that no digit or point follows. `digit_after` judges the character after it.
template <typename DigitAfter>
std::string without_target_indexes(std::string_view line, DigitAfter digit_after) {
  static constexpr Keyword labels[] = {"TP", "TARGET", "PROFIT"};
  const std::uint32_t letters = letters_of(line);
  // Few lines hold an index, and those one to three: their places, in any order, kept on the
  // stack unless there are many.
  std::size_t first_places[8];
  std::size_t count = 0;
  std::vector<std::size_t> places;
  const auto remove = [&](std::size_t i) {
    if (places.empty() && count < std::size(first_places)) {
      first_places[count++] = i;
      return;
    }
    if (places.empty()) places.assign(first_places, first_places + count);
    places.push_back(i);
  };
  for (const Keyword& keyword : labels) {
    if ((keyword.letters & ~letters) != 0) continue;  // it cannot occur
    const std::string_view label = keyword.text;
    for (std::size_t at = find_keyword(line, label); at != std::string_view::npos; at = find_keyword(line, label, at + 1)) {
      std::size_t i = at + label.size();
      while (i < line.size() && line[i] == ' ') ++i;
      if (i >= line.size() || line[i] < '1' || line[i] > '9') continue;
      const std::size_t after = i + 1;
      if (after < line.size() && (line[after] == '.' || digit_after(line, after))) continue;
      remove(i);
    }
  }
  if (count == 0) return std::string(line);
  std::size_t* const begin = places.empty() ? first_places : places.data();
  std::size_t* end = begin + (places.empty() ? count : places.size());
  if (end - begin > 1) {  // most lines hold one index
    std::sort(begin, end);
    end = std::unique(begin, end);
  }
  // Sized once and filled by copies: each index is one byte.
  std::string result(line.size() - static_cast<std::size_t>(end - begin), '\0');
  char* out = result.data();
  std::size_t from = 0;
  for (const std::size_t* i = begin; i != end; ++i) {
    std::memcpy(out, line.data() + from, *i - from);
    out += *i - from;
    from = *i + 1;
  }
  std::memcpy(out, line.data() + from, line.size() - from);
  return result;
}

bool code_point_is_digit(std::string_view line, std::size_t at, bool (*digit)(char32_t)) {
  const UChar32 next = next_code_point(line, at);
  return next >= 0 && digit(static_cast<char32_t>(next));
}

}  // namespace

std::string remove_target_indexes(std::string_view line) {
  return without_target_indexes(line, [](std::string_view text, std::size_t at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) return byte >= '0' && byte <= '9';  // ASCII fast path
    return code_point_is_digit(text, at, is_digit);
  });
}

std::string general_path::remove_target_indexes(std::string_view line) {
  return without_target_indexes(line, [](std::string_view text, std::size_t at) {
    return code_point_is_digit(text, at, general_path::is_digit);
  });
}
