// Keyword search in upper-cased text: where a keyword occurs, whether it does, and the letters
// of a text that rule a keyword out before any search.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

/// The first place at or after `from` where `keyword` occurs in `text`, or npos: the same as
/// text.find(keyword, from), faster on the short lines of a post. The rules ask this dozens of
/// times per message: memchr finds each place of the first letter, then the last letter and
/// the rest are compared there.
inline std::size_t find_keyword(std::string_view text, std::string_view keyword, std::size_t from = 0) {
  const std::size_t n = keyword.size();
  if (from > text.size() || n > text.size() - from) return std::string_view::npos;
  if (n == 0) return from;
  const char* at = text.data() + from;
  const char* const last_start = text.data() + (text.size() - n);
  while (at <= last_start) {
    at = static_cast<const char*>(std::memchr(at, keyword[0], static_cast<std::size_t>(last_start - at) + 1));
    if (at == nullptr) return std::string_view::npos;
    if (at[n - 1] == keyword[n - 1]) {
      std::size_t k = 1;
      while (k + 1 < n && at[k] == keyword[k]) ++k;  // keywords are short: no call to memcmp
      if (k + 1 >= n) return static_cast<std::size_t>(at - text.data());
    }
    ++at;
  }
  return std::string_view::npos;
}

/// True when `keyword` occurs anywhere in `text`, also inside a longer word.
inline bool holds(std::string_view text, std::string_view keyword) {
  return find_keyword(text, keyword) != std::string_view::npos;
}

/// The capital letters A-Z of a text, one bit each.
constexpr std::uint32_t letter_bit(unsigned char c) { return c >= 'A' && c <= 'Z' ? std::uint32_t{1} << (c - 'A') : 0; }

/// letter_bit of every byte, looked up rather than computed: a line's letters are unpredictable.
inline constexpr auto letter_bits = [] {
  std::array<std::uint32_t, 256> bits{};
  for (unsigned c = 0; c < 256; ++c) bits[c] = letter_bit(static_cast<unsigned char>(c));
  return bits;
}();

/// The letters of a text: letter_bit of each of its bytes.
constexpr std::uint32_t letters_of(std::string_view text) {
  std::uint32_t bits = 0;
  for (const char c : text) bits |= letter_bits[static_cast<unsigned char>(c)];
  return bits;
}

/// A keyword written in the program, with its letters known when it is compiled.
struct Keyword {
  consteval Keyword(const char* literal) : text(literal), letters(letters_of(text)) {}
  std::string_view text;
  std::uint32_t letters;
};

/// holds(text, keyword), where `text_letters` are the letters of `text` or of a text that holds
/// it: a keyword can occur only where each of its letters does, which is quicker to know than to
/// search for.
inline bool holds(std::string_view text, std::uint32_t text_letters, Keyword keyword) {
  return (keyword.letters & ~text_letters) == 0 && holds(text, keyword.text);
}

/// True when the text holds at least one of the keywords.
bool holds_any(std::string_view text, std::initializer_list<std::string_view> keywords);
