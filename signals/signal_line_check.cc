/*
 * Checks a signal line against the shape its command demands and returns the first problem as
 * text, empty when there is none. Checks run in order: command prefix, UTF-8 and control
 * characters, field count, trade id, then the typed fields of "/open" and "/update". Fields are
 * split at every comma, so a symbol holding one counts as extra fields.
 */
#include "signals/signal_line_check.h"

#include <cstdio>
#include <vector>

#include "signals/signal_line.h"
#include "signals/unicode.h"

namespace {

// Always at least one field: an empty rest gives one empty field, and a trailing comma gives a
// trailing empty one.
std::vector<std::string_view> fields_of(std::string_view rest) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (std::size_t comma; (comma = rest.find(',', start)) != std::string_view::npos; start = comma + 1)
    fields.push_back(rest.substr(start, comma - start));
  fields.push_back(rest.substr(start));
  return fields;
}

// number_scan keeps ASCII digits, points and other-script digits byte for byte, so equal sizes
// mean nothing was dropped; an empty field passes.
bool digits_and_points(std::string_view field) { return number_scan(field).size() == field.size(); }

// "0" passes; "01", "-1" and the empty string fail.
bool plain_decimal(std::string_view id) {
  if (id.empty() || (id.size() > 1 && id[0] == '0')) return false;
  for (const char c : id)
    if (c < '0' || c > '9') return false;
  return true;
}

// Offsets are bytes from the line start: the "\r" of "/close A\r,1" is U+000D at byte 8.
std::string control_character(std::string_view line) {
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t at = i;
    const int32_t c = next_code_point(line, i);
    if (c < 0) return "ill-formed UTF-8 at byte " + std::to_string(at);
    if (is_control(static_cast<char32_t>(c))) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
      return "control character " + std::string(code) + " at byte " + std::to_string(at);
    }
  }
  return {};
}

}  // namespace

std::string signal_line_violation(std::string_view line) {
  std::string_view command;
  for (const auto literal : command_literals)
    if (line.substr(0, literal.size()) == literal) command = literal;
  if (command.empty()) return "no command literal at the start";
  if (std::string bad = control_character(line); !bad.empty()) return bad;

  const auto fields = fields_of(line.substr(command.size()));
  std::size_t expected = 2;
  if (command == open_command) expected = 8;
  if (command == update_command) expected = fields.size() > 1 && fields[1] == "SLTP" ? 5 : 4;
  if (fields.size() != expected)
    return std::to_string(fields.size()) + " fields after \"" + std::string(command) + "\", expected " + std::to_string(expected);
  if (!plain_decimal(fields.back())) return "trade id \"" + std::string(fields.back()) + "\" is not plain decimal digits";

  if (command == open_command) {
    if (fields[1] != "BUY" && fields[1] != "SELL" && !fields[1].empty()) return "type \"" + std::string(fields[1]) + "\"";
    // The message counts fields from 1, so fields[2] is "price field 3".
    for (std::size_t i = 2; i <= 6; ++i)
      if (fields[i] != "-1" && !digits_and_points(fields[i])) return "price field " + std::to_string(i + 1) + " \"" + std::string(fields[i]) + "\"";
  }
  if (command == update_command) {
    if (fields[1] != "SL" && fields[1] != "TP" && fields[1] != "SLTP") return "update kind \"" + std::string(fields[1]) + "\"";
    for (std::size_t i = 2; i + 1 < fields.size(); ++i)
      if (!has_digit(fields[i]) || !digits_and_points(fields[i])) return "update value \"" + std::string(fields[i]) + "\"";
  }
  return {};
}
