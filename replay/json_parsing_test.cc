// The recording readers by way of simdjson against nlohmann-json alone: the same messages with
// the same fields, the same facts, and the same error, byte for byte, on a table of lines and
// entries where the two libraries could part (repeated keys, numbers of every kind, escapes,
// byte-order marks, outsize values) and on many damaged copies of plain recordings.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "replay/fast_json.h"
#include "testing/recording_reading.h"

namespace {

using namespace std::string_literals;

// Reads the same input both ways and compares the two whole results. On a mismatch only the first
// 300 bytes of the input are printed, which is enough to tell the case apart without flooding the
// log with the cases that are fast_json_limit bytes long.
void expect_same(const std::string& input) {
  EXPECT_EQ(recording_reading(input, JsonParsing::fast), recording_reading(input, JsonParsing::general)) << input.substr(0, 300);
}

const std::string plain_line = R"({"id": 1, "date": 1700000000, "peer": {"type": "channel", "id": 5}, "text": "EURUSD | BUY @ 1.1", "reply_to": 3})";

// Wraps a comma-separated list of entries, with no trailing comma, in an export's top object whose
// name, type and id all come before "messages".
std::string export_of(const std::string& entries) {
  return "{\n \"name\": \"c\",\n \"type\": \"public_channel\",\n \"id\": 5,\n \"messages\": [\n" + entries + "\n ]\n}\n";
}

// An entry with a formatted text array (a string, a bold piece, a string) and both "date" and
// "date_unixtime". A case placed between two of these must agree on the first entry and, where the
// case is read, on the third as well.
const std::string plain_entry =
    R"({"id": 7, "type": "message", "date": "2024-03-04T10:00:00", "date_unixtime": "1709546400", "text": ["a ", {"type": "bold", "text": "b"}, " c"], "reply_to_message_id": 2})";

}  // namespace

TEST(FastJson, JsonLinesWhereTheLibrariesCouldPart) {
  // Each literal has the s suffix, so the one with a NUL keeps its bytes after it. Among the
  // numbers, 9223372036854775808 is one past the largest int64 and -9223372036854775808 is exactly
  // the smallest. 1e400 overflows a double, and -0, 1.0 and 1e2 stand where an integer is
  // expected.
  const std::string lines[] = {
      R"({"id": 1, "id": 2, "date": 5, "peer": {"type": "channel", "id": 5}})"s,           // repeated keys: the last counts
      R"({"id": 1, "date": 5, "peer": {"type": "channel", "id": 5, "id": 6}})"s,
      R"({"id": 1, "date": 5, "peer": {"type": "channel", "id": 5}, "text": "a", "text": null})"s,
      R"({"id": 1, "date": 5.5, "peer": {"type": "user", "id": 5}})"s,                      // rounded
      R"({"id": 1, "date": 1e3, "peer": {"type": "chat", "id": 5}})"s,
      R"({"id": 1, "date": -0, "peer": {"type": "chat", "id": -0}})"s,
      R"({"id": 1.0, "date": 5, "peer": {"type": "channel", "id": 5}})"s,
      R"({"id": 9223372036854775808, "date": 5, "peer": {"type": "channel", "id": 5}})"s,
      R"({"id": 123456789012345678901234567890, "date": 5, "peer": {"type": "channel", "id": 5}})"s,
      R"({"id": -9223372036854775808, "date": 5, "peer": {"type": "channel", "id": 5}})"s,
      R"({"id": 1, "date": -1, "peer": {"type": "channel", "id": 5}})"s,
      R"({"id": 1, "date": 1e400, "peer": {"type": "channel", "id": 5}})"s,
      R"({"id": 1, "date": 5, "peer": {"type": 3, "id": 5}})"s,
      R"({"id": 1, "date": 5, "peer": [], "text": "x"})"s,
      R"({"\u0069d": 1, "date": 5, "peer": {"type": "channel", "id": 5}, "text": "\u00e9\ud83d\udd25\n\"\\\/\u0000"})"s,
      R"({"id": 1, "date": 5, "peer": {"type": "channel", "id": 5}, "text": "\ud800"})"s,   // a lone surrogate
      "{\"id\": 1, \"date\": 5, \"peer\": {\"type\": \"channel\", \"id\": 5}, \"text\": \"bad \xC3\"}"s,  // ill-formed UTF-8
      R"({"id": 1, "date": 5, "peer": {"type": "channel", "id": 5}, "text": "x"} trailing)"s,
      "{\"id\": 1, \"date\": 5, \"peer\": {\"type\": \"channel\", \"id\": 5}}\0after a NUL"s,
      "\xEF\xBB\xBF{\"id\": 1, \"date\": 5, \"peer\": {\"type\": \"channel\", \"id\": 5}}"s,  // a byte-order mark
      R"({"id": 1, "date": 5, "peer": {"type": "channel", "id": 5}, "extra": [[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]})"s,
      R"({"id": 1, "date": 5, "peer": {"type": "channel", "id": 5}, "extra": 01})"s,
      R"({"id": 1, "date": 5, "peer": {"type": "channel", "id": 5}, "reply_to": null})"s,
      R"({"id": 1, "date": 5, "peer": {"type": "channel", "id": 5}, "reply_to": "3"})"s,
      R"([1, 2])"s,
      R"("text")"s,
      // The plainest lines, read without a parser, and those just beyond them.
      " {\"id\" :1 ,\t\"date\":\r5, \"peer\" : { \"id\": 5 , \"type\" : \"chat\" } , \"text\" : \"a\\nb\\t\\\"c\\\\d\\/\\b\\f\\r\" } "s,
      "{\"id\": 1, \"date\": 5, \"peer\": {\"type\": \"channel\", \"id\": 5}, \"text\": \"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x94\xA5\x7F\"}"s,
      "{\"id\": 1, \"date\": 5, \"peer\": {\"type\": \"channel\", \"id\": 5}, \"text\": \"\xC0\x80\"}"s,          // overlong
      "{\"id\": 1, \"date\": 5, \"peer\": {\"type\": \"channel\", \"id\": 5}, \"text\": \"\xED\xA0\x80\"}"s,      // a surrogate
      "{\"id\": 1, \"date\": 5, \"peer\": {\"type\": \"channel\", \"id\": 5}, \"text\": \"\xF4\x90\x80\x80\"}"s,  // past U+10FFFF
      "{\"id\": 1, \"date\": 5, \"peer\": {\"type\": \"channel\", \"id\": 5}, \"text\": \"tab\there\"}"s,           // a raw tab
      R"({"id": 01, "date": 5, "peer": {"type": "channel", "id": 5}})"s,
      R"({"id": -0, "date": 5, "peer": {"type": "channel", "id": 5}})"s,
      R"({"id": 1e2, "date": 5, "peer": {"type": "channel", "id": 5}})"s,
      R"({"id": 1, "date": 5, "peer": {"type": "channel", "id": 5, "name": "x"}})"s,
      R"({"id": 1, "date": 5, "peer": {"type": "channel"}})"s,
      R"({"id": 1, "date": 5, "peer": {"type": "channel", "id": 5}, "text": 7})"s,
      R"({"id": 1, "date": 5, "peer": {"type": "channel", "id": 5}, "reply_to": -3})"s,
      R"({"id": 1, "date": 5, "peer": {"type": "channel", "id": 5},})"s,
      R"({"id": 1, "date": 5, "peer": {"type": "channel", "id": 5}})"s "}"s,
      R"({"id": 1, "date": 5, "peer": {"type": "channel", "id": 5}, "text": "unclosed)"s,
      R"({"date": 5, "peer": {"type": "channel", "id": 5}})"s,
  };
  // Each case is the second line, and ends with a newline so that it is a whole line. This holds
  // for the broken and non-object cases too.
  for (const std::string& line : lines) expect_same(plain_line + "\n" + line + "\n");
  // Beyond simdjson's share a line goes the general way at once, and reads the same.
  expect_same(R"({"id": 1, "date": 5, "peer": {"type": "channel", "id": 5}, "text": ")" + std::string(fast_json_limit, 'x') + "\"}\n");
}

TEST(FastJson, ExportEntriesWhereTheLibrariesCouldPart) {
  // Plain C strings are enough here, since no entry holds a NUL. The cases give "date_unixtime" as
  // a number, with a sign, or missing; a service entry with no date at all; a reply id written as
  // 2.0; and an encoded surrogate inside otherwise valid JSON.
  const char* const entries[] = {
      R"({"id": 7, "id": 8, "type": "message", "date_unixtime": "5", "text": "x"})",
      R"({"id": 7, "type": "message", "type": "service", "date_unixtime": "5"})",
      R"({"id": 7, "type": "service"})",
      R"({"id": 7.5, "type": "service"})",
      R"({"id": 7, "type": "message", "date_unixtime": "5", "date_unixtime": "6"})",
      R"({"id": 7, "type": "message", "date_unixtime": 5})",
      R"({"id": 7, "type": "message", "date_unixtime": "-5"})",
      R"({"id": 7, "type": "message", "date_unixtime": "+5"})",
      R"({"id": 7, "type": "message", "date": "2024-03-04T10:00:00"})",                   // an older export's local date
      R"({"id": 7, "type": "message", "date_unixtime": "5", "text": [{"type": "bold", "text": "a", "text": "b"}]})",
      R"({"id": 7, "type": "message", "date_unixtime": "5", "text": [{"type": "bold"}]})",
      R"({"id": 7, "type": "message", "date_unixtime": "5", "text": [1]})",
      R"({"id": 7, "type": "message", "date_unixtime": "5", "text": null})",
      R"({"id": 7, "type": "message", "date_unixtime": "5", "text": 3})",
      R"({"id": 7, "type": "message", "date_unixtime": "5", "reply_to_message_id": 2, "reply_to_peer_id": "channel9"})",
      R"({"id": 7, "type": "message", "date_unixtime": "5", "reply_to_message_id": 2.0})",
      R"({"id": 7, "type": "message", "date_unixtime": "5", "text": "\ud800"})",
      R"({"id": 7, "type": "message", "date_unixtime": "5", "text": "x", "big": 99999999999999999999999})",
      R"([7])",
      "{\"id\": 7, \"type\": \"message\", \"date_unixtime\": \"5\", \"text\": \"bad \xED\xA0\x80\"}",  // ill-formed UTF-8
  };
  // Each entry is the second of three, so the reader has read one plain entry before it and has
  // one more after it.
  for (const char* entry : entries) expect_same(export_of(plain_entry + ",\n" + entry + ",\n" + plain_entry));
  // The export's counterpart of the oversized line. A plain entry comes first, then an entry whose
  // text alone is fast_json_limit bytes, so that entry is longer than the limit.
  expect_same(export_of(plain_entry + ",\n" + R"({"id": 9, "type": "message", "date_unixtime": "5", "text": ")" +
                        std::string(fast_json_limit, 'x') + "\"}"));
  // The top object's own fields, before and after the messages.
  expect_same(R"({"name": "c", "name": "d", "type": "public_channel", "id": 5, "extra": {"a": [1, 2.5, null]}, "messages": [)" +
              plain_entry + R"(], "after": {"x": 1e400}})");
}

TEST(FastJson, DamagedCopiesReadTheSame) {
  // Plain recordings with a few bytes changed, taken away or put in: most break somewhere, and
  // the two ways must agree on the messages before the break and on the error at it.
  const std::string lines = plain_line + "\n" + R"({"id": 2, "date": 1700000001, "peer": {"type": "user", "id": 9}, "text": "close"})" + "\n";
  // Three entries, one of them a service entry with no date. Damage can therefore hit a message
  // with formatted text, a service entry, or a message with plain text.
  const std::string pretty = export_of(plain_entry + ",\n" + R"({"id": 8, "type": "service", "action": "pin_message"})" + ",\n" +
                                       R"({"id": 9, "type": "message", "date_unixtime": "1709546500", "text": "cancel"})");
  static const char inserts[] = {'"', '\\', ',', ':', '{', '}', '[', ']', '0', '-', '.', 'e', ' ', '\n', '\0', '\x80', '\xC3', 'u'};
  // A fixed seed makes every run produce the same damaged copies, so a failing copy can be
  // produced again.
  std::mt19937 random(11);
  for (const std::string& original : {lines, pretty}) {
    // 1500 copies of each original, 3000 in all.
    for (int n = 0; n < 1500; ++n) {
      std::string copy = original;
      // The count cycles through 1, 2 and 3 edits: n = 0 gives 1, n = 4 gives 2, n = 5 gives 3.
      for (int edits = 1 + n % 3; edits > 0; --edits) {
        // The copy never empties, because each original is far longer than the at most three bytes
        // erased. So copy.size() - 1 cannot wrap around.
        const std::size_t at = std::uniform_int_distribution<std::size_t>(0, copy.size() - 1)(random);
        const char c = inserts[std::uniform_int_distribution<std::size_t>(0, std::size(inserts) - 1)(random)];
        // Picks one of three edits by the generator's output modulo 3: replace, erase or insert.
        switch (random() % 3) {
          case 0: copy[at] = c; break;
          case 1: copy.erase(at, 1); break;
          // Inserts before `at`; since `at` is at most size - 1, no byte is ever appended after
          // the last one.
          default: copy.insert(at, 1, c); break;
        }
      }
      // Most copies break somewhere; the comparison covers the messages before the break and the
      // error text at it.
      expect_same(copy);
    }
  }
}
