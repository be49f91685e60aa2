#include "replay/recording.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "replay/json_lines.h"
#include "replay/telegram_export.h"

namespace {

using nlohmann::json;

// The first look at the input reads this much at a time.
constexpr std::size_t chunk_size = std::size_t{1} << 16;

constexpr std::string_view html_advice =
    "export the chat history again with the format set to JSON (Telegram Desktop: Export chat history, "
    "Format: JSON) and replay the result.json it writes";

/// Follows the first line's object just far enough to tell the formats apart.
struct FirstLine final : json::json_sax_t {
  explicit FirstLine(std::size_t line_length) : length(line_length) {}

  std::size_t length;
  std::size_t depth = 0;
  bool has_messages = false;  // a "messages" key (or a whole-account "chats") in the top object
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
    has_messages = depth == 1 && (key == "messages" || key == "chats");
    return !has_messages;  // enough seen
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
    unfinished = position > length;
    return false;
  }
};

/// Reads up to one more chunk of `input` onto `head`; false at the end of the input.
bool read_more(std::istream& input, std::string& head, const std::string& name) {
  const std::size_t size = head.size();
  head.resize(size + chunk_size);
  input.read(head.data() + size, static_cast<std::streamsize>(chunk_size));
  if (input.bad()) throw ReplayError(name + ": read error");
  head.resize(size + static_cast<std::size_t>(input.gcount()));
  return head.size() > size;
}

bool is_utf16(std::string_view start) {
  // A byte-order mark, or text whose first character has a zero byte beside it.
  return start.starts_with("\xFF\xFE") || start.starts_with("\xFE\xFF") ||
         (start.size() >= 2 && (start[0] == '\0') != (start[1] == '\0'));
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
         });
}

/// Whether the first non-blank line, `line` (whole, or its beginning when `whole` is false),
/// begins an export. A JSON-lines record is whole on its line; a line with a broken record stays
/// JSON lines, whose reader reports it.
bool is_export_start(std::string_view line, bool whole) {
  FirstLine first(line.size());
  json::sax_parse(line.begin(), line.end(), &first);
  return first.has_messages || (whole && first.unfinished);
}

}  // namespace

RecordedMessages read_recording(std::istream& input, std::string name, const Slots& channels,
                                RecordingFacts* facts, JsonParsing parsing) {
  std::string head;  // what is taken to decide, handed on to the reader
  bool more = read_more(input, head, name);
  if (is_utf16(head))
    throw ReplayError(name + " is UTF-16 text, and signal-replay reads UTF-8: replay the export's own result.json, "
                             "or save this file again as UTF-8");
  if (head.starts_with("\xEF\xBB\xBF")) head.erase(0, 3);  // a byte-order mark
  std::size_t line_number = 1;
  std::size_t line_start = 0;
  std::size_t first = 0;
  for (;; ++first) {
    if (first == head.size() && !(more && (more = read_more(input, head, name)))) {
      if (facts) facts->empty = true;
      return read_json_lines(input, std::move(name), std::move(head), parsing);  // nothing but blank lines
    }
    const char c = head[first];
    if (c == '\n') {
      ++line_number;
      line_start = first + 1;
    } else if (c != ' ' && c != '\t' && c != '\r') {
      break;
    }
  }
  if (head[first] != '{') {
    while (more && head.size() - first < 16) more = read_more(input, head, name);
    const std::string_view start = std::string_view(head).substr(first);
    if (starts_with_ignoring_case(start, "<!doctype html") || starts_with_ignoring_case(start, "<html"))
      throw ReplayError(name + " is an HTML export, which signal-replay cannot read: " + std::string(html_advice));
    throw ReplayError(name + ":" + std::to_string(line_number) + ":" + std::to_string(first - line_start + 1) +
                      ": neither a Telegram Desktop export (a JSON object with a \"messages\" array) nor JSON "
                      "lines (a JSON object a line)");
  }
  // Decide at the line's end; an export squeezed onto one line shows its "messages" key long
  // before that, and is not taken whole.
  std::size_t looked_at = 0;
  bool is_export = false;
  for (;;) {
    const std::size_t end = head.find('\n', first);
    if (end != std::string::npos || !more) {
      is_export = is_export_start(std::string_view(head).substr(first, end - first), true);
      break;
    }
    if (head.size() - first >= 2 * looked_at) {  // doubling keeps the looks linear in the line's length
      looked_at = head.size() - first;
      if ((is_export = is_export_start(std::string_view(head).substr(first), false))) break;
    }
    more = read_more(input, head, name);
  }
  if (is_export) return read_telegram_export(input, std::move(name), channels, std::move(head), facts, parsing);
  return read_json_lines(input, std::move(name), std::move(head), parsing);
}

std::string recording_path(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_directory(path, error)) return path;
  const std::filesystem::path folder(path);
  // In the system's own separators: on Windows a folder given as "a/b" would else become "a/b\result.json".
  if (std::filesystem::is_regular_file(folder / "result.json", error))
    return (folder / "result.json").make_preferred().string();
  if (std::filesystem::exists(folder / "messages.html", error))
    throw ReplayError("the folder " + path + " holds an HTML export (messages.html), which signal-replay cannot read: " +
                      std::string(html_advice));
  throw ReplayError("the folder " + path + " holds no result.json; name the folder that Telegram Desktop's Export chat "
                    "history wrote (Format: JSON), or the file itself");
}
