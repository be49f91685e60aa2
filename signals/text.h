// Text helpers shared by every reader rule and parser. Texts are UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

/// Full Unicode upper-casing of the whole text (one character may become several: ß -> SS).
/// Plain ASCII text takes a shortcut with the same result (a-z to A-Z, all else kept).
std::string upper_case(std::string_view text);

/// True for a character whose Unicode numeric type is decimal or digit (0-9 of any script,
/// superscript and circled digits).
bool is_digit(char32_t c);

/// True for a control character (Unicode category Cc: C0, DEL and C1, so CR, LF and TAB too).
bool is_control(char32_t c);

/// Decodes the code point that starts at byte `i` and moves `i` past it. An ill-formed
/// sequence gives a negative value (and `i` still moves on).
int32_t next_code_point(std::string_view text, std::size_t& i);

/// Byte offset of the first digit character in the text, or npos.
std::size_t first_digit(std::string_view text);

/// True when the text holds at least one digit character.
inline bool has_digit(std::string_view text) { return first_digit(text) != std::string_view::npos; }

/// The digits and points of the text, in order; everything else dropped. May be empty.
std::string number_scan(std::string_view text);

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

/// Splits at every line feed (a carriage return stays in its line). Always at least one line.
std::vector<std::string_view> split_lines(std::string_view text);

/// Splits at every single space (two spaces give an empty word; tabs are no separator).
std::vector<std::string_view> split_words(std::string_view line);

/// The first word of a line: all before its first space (empty when it begins with one).
std::string_view first_word(std::string_view line);

/// The main part of a combined text: everything before its first "REPLY:".
std::string_view main_part(std::string_view combined);

/// The reply part of a combined text: after the first "REPLY:" up to a second one or the end.
std::string_view reply_part(std::string_view combined);

/// The line cut before its first "(" (unchanged when it holds none).
std::string_view cut_before_parenthesis(std::string_view line);

/// Removes every target index from a line: a digit 1 to 9 that follows "TP", "TARGET" or
/// "PROFIT" directly or after spaces, and is not itself followed by a digit or a point.
/// "TP1 23.9" -> "TP 23.9", "TP 1: 1.5" -> "TP : 1.5"; "TP 12" and "TP 1.0850" stay.
std::string remove_target_indexes(std::string_view line);

/// True when every byte of the text is ASCII (below 0x80).
bool is_ascii(std::string_view text);

/// The same helpers without their ASCII shortcuts: every character through ICU. The program
/// uses the functions above; the tests and the fuzz target hold the two to the same results.
namespace general_path {
std::string upper_case(std::string_view text);
bool is_digit(char32_t c);
bool is_control(char32_t c);
std::size_t first_digit(std::string_view text);
std::string number_scan(std::string_view text);
std::string remove_target_indexes(std::string_view line);
}  // namespace general_path
