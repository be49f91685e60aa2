#include "replay/json_scanner.h"

#include <cstring>

#include "replay/fast_json.h"
#include "replay/recorded_messages.h"

namespace {

using nlohmann::json;

// Large enough that reading costs little per byte, small beside any export worth streaming.
constexpr std::size_t chunk_size = std::size_t{1} << 16;

void advance(Position& at, char c) {
  if (c == '\n') {
    ++at.line;
    at.column = 1;
  } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {  // UTF-8 continuation bytes add no column
    ++at.column;
  }
}

/// advance() over `n` bytes at once: the lines they end, then the characters after the last.
void advance_over(Position& at, const char* bytes, std::size_t n) {
  const char* const end = bytes + n;
  for (const char* line_end; (line_end = static_cast<const char*>(std::memchr(bytes, '\n', static_cast<std::size_t>(end - bytes)))) != nullptr;
       bytes = line_end + 1) {
    ++at.line;
    at.column = 1;
  }
  for (; bytes < end; ++bytes) at.column += (static_cast<unsigned char>(*bytes) & 0xC0) != 0x80;
}

std::string reason_of(const json::parse_error& error) {
  // Drop the library's prefix and its position within the value: the caller says where.
  const std::string what = error.what();
  const std::size_t head = what.find("parse error");
  const std::size_t colon = head == std::string::npos ? std::string::npos : what.find(": ", head);
  return colon == std::string::npos ? what : what.substr(colon + 2);
}

}  // namespace

[[noreturn]] void fail(const JsonScan& scan, Position at, const std::string& what) {
  throw ReplayError(scan.name + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": " + what);
}

[[noreturn]] void fail_cut_short(const JsonScan& scan, const std::string& expected) {
  // "The file": a one-line file cut short may be JSON lines as well as an export.
  fail(scan, scan.at, "the file ends early (is it cut short?): expected " + expected);
}

bool more(JsonScan& scan) {
  if (scan.pos < scan.buffer.size()) return true;
  if (scan.buffer.capacity() > 2 * chunk_size) std::string().swap(scan.buffer);  // a large head, used up
  scan.buffer.resize(chunk_size);
  scan.input.read(scan.buffer.data(), static_cast<std::streamsize>(chunk_size));
  if (scan.input.bad()) throw ReplayError(scan.name + ": read error");
  scan.buffer.resize(static_cast<std::size_t>(scan.input.gcount()));
  scan.pos = 0;
  return !scan.buffer.empty();
}

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

void consume(JsonScan& scan) { advance(scan.at, scan.buffer[scan.pos++]); }

char next_char(JsonScan& scan, const std::string& expected) {
  for (;;) {
    if (!more(scan)) fail_cut_short(scan, expected);
    const char c = scan.buffer[scan.pos];
    if (!is_space(c)) return c;
    consume(scan);
  }
}

void take_value(JsonScan& scan, Position start, const char* what) {
  // The bytes are looked at in runs (a string's up to its next quote or backslash), and the
  // position is moved over each run at once.
  scan.value.clear();
  const char first = scan.buffer[scan.pos];
  const bool scalar = first != '{' && first != '[' && first != '"';
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  bool done = false;
  while (!done) {
    if (!more(scan)) {
      if (scalar) return;  // a number or literal may end the input; the parser judges it
      fail_cut_short(scan, std::string("the end of the ") + what + " that begins at line " + std::to_string(start.line) + ", column " +
                               std::to_string(start.column));
    }
    const char* const data = scan.buffer.data();
    const std::size_t size = scan.buffer.size();
    const std::size_t from = scan.pos;
    std::size_t i = from;
    if (scalar) {
      while (i < size && data[i] != ',' && data[i] != '}' && data[i] != ']' && !is_space(data[i])) ++i;
      done = i < size;
    } else {
      while (i < size && !done) {
        if (in_string) {
          if (escaped) {
            escaped = false;
            ++i;
            continue;
          }
          while (i < size && data[i] != '"' && data[i] != '\\') ++i;
          if (i == size) break;
          if (data[i] == '\\') {
            escaped = true;
          } else {
            in_string = false;
            done = depth == 0;
          }
        } else {
          const char c = data[i];
          if (c == '"') {
            in_string = true;
          } else if (c == '{' || c == '[') {
            ++depth;
          } else if (c == '}' || c == ']') {
            done = --depth == 0;
          }
        }
        ++i;
      }
    }
    advance_over(scan.at, data + from, i - from);
    scan.value.append(data + from, i - from);
    scan.pos = i;
  }
}


json parse_value(const JsonScan& scan, Position start) {
  try {
    return json::parse(scan.value);
  } catch (const json::parse_error& error) {
    Position at = start;
    for (std::size_t i = 0; i + 1 < error.byte && i < scan.value.size(); ++i) advance(at, scan.value[i]);
    fail(scan, at, "not valid JSON: " + reason_of(error));
  } catch (const json::exception& error) {  // a number too large for any type
    fail(scan, start, std::string("not valid JSON: ") + error.what());
  }
}

void skip_value(JsonScan& scan, FastJson* fast) {
  const Position start = scan.at;
  take_value(scan, start, "value");
  if (fast && fast->parse(scan.value)) return;  // what simdjson takes, nlohmann-json takes too
  if (!json::accept(scan.value)) parse_value(scan, start);
}
