// Text helpers shared by every reader rule and parser. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

/// Full Unicode upper-casing of the whole text (one character may become several: ß -> SS).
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

/// True when `keyword` occurs anywhere in `text`, also inside a longer word.
inline bool holds(std::string_view text, std::string_view keyword) {
  return text.find(keyword) != std::string_view::npos;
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
