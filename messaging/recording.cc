#include "messaging/recording.h"

#include <nlohmann/json.hpp>

#include "messaging/telegram_export.h"

namespace {

using nlohmann::json;

/// Follows the first line's object just far enough to tell the formats apart.
struct FirstLine final : json::json_sax_t {
  explicit FirstLine(std::size_t line_length) : length(line_length) {}

  std::size_t length;
  std::size_t depth = 0;
  bool has_messages = false;  // a "messages" key in the top object
  bool unfinished = false;    // the line ends before the object does

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return ++depth, true; }
  bool end_object() override { return --depth, true; }
  bool start_array(std::size_t) override { return ++depth, true; }
  bool end_array() override { return --depth, true; }
  bool key(string_t& key) override {
    has_messages = depth == 1 && key == "messages";
    return !has_messages;  // enough seen
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
    unfinished = position > length;
    return false;
  }
};

bool is_export_start(const std::string& line) {
  FirstLine first(line.size());
  json::sax_parse(line, &first);
  // A JSON-lines record is whole on its line; a line with a broken record stays JSON lines, whose
  // reader reports it.
  return first.has_messages || first.unfinished;
}

}  // namespace

RecordedMessages read_recording(std::istream& input, std::string name) {
  std::string head;  // the lines taken to decide, handed on to the reader
  std::string line;
  for (std::size_t line_number = 1; std::getline(input, line); ++line_number) {
    if (line_number == 1 && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);  // a byte-order mark
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
      head.append(line).push_back('\n');
      continue;
    }
    if (line[first] != '{')
      throw ReplayError(name + ":" + std::to_string(line_number) + ":" + std::to_string(first + 1) +
                        ": neither a Telegram Desktop export (a JSON object with a \"messages\" array) nor JSON "
                        "lines (a JSON object a line)");
    const bool is_export = is_export_start(line);
    line.push_back('\n');
    // An export squeezed onto one line is all in this line: move it rather than copy it.
    if (head.empty()) head = std::move(line);
    else head += line;
    if (is_export) return read_telegram_export(input, std::move(name), std::move(head));
    return read_json_lines(input, std::move(name), std::move(head));
  }
  if (input.bad()) throw ReplayError(name + ": read error");
  return read_json_lines(input, std::move(name), std::move(head));  // nothing but blank lines
}
