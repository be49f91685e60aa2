/*
 * Tests how read_recording tells its two formats apart by the first non-blank line, and what each
 * format then yields. ids_of runs a recording to its end and flattens each message to "id@where",
 * then adds any ReplayError as "!" and its text, so every case compares one vector of strings. The
 * cases cover JSON lines, exports in several layouts, empty input, input that fits neither format
 * and a broken first line. A last test reads an export and its JSON-lines twin side by side.
 */
#include "messaging/recording.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace {

/// The ids a recording yields, then the error that stopped it, if any ("!" and its text).
std::vector<std::string> ids_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> ids;
  try {
    // The try covers both the call that picks the format and every later next(), so an error from
    // either one ends the list with its "!" entry.
    RecordedMessages next = read_recording(in, "rec");
    while (std::optional<RecordedMessage> m = next()) ids.push_back(std::to_string(m->id) + "@" + m->where);
  } catch (const ReplayError& e) {
    ids.push_back(std::string("!") + e.what());
  }
  return ids;
}

const char* const line1 = R"({"id": 1, "date": 5, "peer": {"type": "channel", "id": 7}, "text": "a"})";
const char* const line2 = R"({"id": 2, "date": 6, "peer": {"type": "channel", "id": 7}, "text": "b"})";

}  // namespace

TEST(Recording, ToldApartByContent) {
  const std::string entry = R"({"id": 1, "type": "message", "date_unixtime": "5", "text": "a"})";
  struct Case {
    std::string input;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      // JSON lines, their first line included
      {std::string(line1) + "\n" + line2 + "\n", {"1@rec:1", "2@rec:2"}},
      {std::string("\n \r\n") + line1 + "\n\n" + line2, {"1@rec:3", "2@rec:5"}},
      {std::string("\xEF\xBB\xBF") + line1 + "\n", {"1@rec:1"}},
      // exports: as written by Telegram Desktop, squeezed onto one line, after blank lines
      {"{\n \"name\": \"c\",\n \"messages\": [\n  " + entry + "\n ]\n}\n", {"1@rec:4"}},
      {"{\"name\": \"c\", \"messages\": [" + entry + "]}", {"1@rec:1"}},
      {"\n\n{\"name\": \"c\",\n\"messages\": [" + entry + "]}", {"1@rec:4"}},
      {"\xEF\xBB\xBF{\n\"messages\": [\n" + entry + "]}", {"1@rec:3"}},
      // a "messages" key only counts in the top object
      {R"({"id": 1, "date": 5, "peer": {"type": "channel", "id": 7, "messages": []}})", {"1@rec:1"}},
      // nothing at all
      {"", {}},
      {"\n  \n", {}},
      // neither
      {"[1, 2]\n", {"!rec:1:1: neither a Telegram Desktop export (a JSON object with a \"messages\" array) nor JSON lines (a JSON object a line)"}},
      {"\n  hello\n", {"!rec:2:3: neither a Telegram Desktop export (a JSON object with a \"messages\" array) nor JSON lines (a JSON object a line)"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ids_of(c.input), c.ids) << c.input;
}

TEST(Recording, ABrokenFirstLineIsReportedByItsFormat) {
  // A whole line with bad JSON stays JSON lines; an object left open is an export cut short.
  const std::vector<std::string> broken = ids_of("{\"id\": 1, oops}\n");
  ASSERT_EQ(broken.size(), 1u);
  // rfind with position 0 is a prefix test, so only the start of the message is checked.
  EXPECT_EQ(broken[0].rfind("!rec:1: not a valid JSON message", 0), 0u) << broken[0];
  const std::vector<std::string> open = ids_of("{\"name\": \"c\",\n");
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0], "!rec:2:1: the export ends early (is it cut short?): expected a key");
}

TEST(Recording, TheExportAndItsJsonLinesGiveTheSameMessages) {
  // Binary mode hands every byte, line ends included, to the reader unchanged.
  std::ifstream as_export(MESSAGING_TESTDATA "/export.json", std::ios::binary);
  std::ifstream as_lines(MESSAGING_TESTDATA_BUILT "/export.jsonl", std::ios::binary);
  ASSERT_TRUE(as_export && as_lines);
  RecordedMessages from_export = read_recording(as_export, "export.json");
  RecordedMessages from_lines = read_recording(as_lines, "export.jsonl");
  for (;;) {
    const std::optional<RecordedMessage> a = from_export();
    const std::optional<RecordedMessage> b = from_lines();
    // Both sources must end together. A message missing from either side stops the test at that
    // point.
    ASSERT_EQ(a.has_value(), b.has_value());
    if (!a) break;
    EXPECT_EQ(a->id, b->id);
    EXPECT_EQ(a->message.text, b->message.text) << a->id;
    EXPECT_EQ(a->message.date, b->message.date) << a->id;
    EXPECT_EQ(a->message.destination.kind, b->message.destination.kind) << a->id;
    EXPECT_EQ(a->message.destination.id, b->message.destination.id) << a->id;
    EXPECT_EQ(a->reply_to, b->reply_to) << a->id;
  }
}
