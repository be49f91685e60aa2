// Unicode helpers over UTF-8 text: upper-casing, digits, control characters and code points,
// through ICU, with ASCII shortcuts where the answer for plain ASCII is known without it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/// Full Unicode upper-casing of the whole text (one character may become several: ß -> SS).
/// Text of ASCII and characters that upper-casing keeps takes a shortcut with the same result.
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
}  // namespace general_path
