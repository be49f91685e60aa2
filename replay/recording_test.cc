/*
 * Tests read_recording and recording_path by their results alone: the ids and places a recording
 * yields, the exact ReplayError texts, how far a stream is read, and the RecordingFacts that are
 * filled. ids_of turns one input into a single vector of "id@where" strings, ending with "!" and
 * the error if there is one, so each case is checked with one comparison. The inputs cover both
 * formats with blank lines, a UTF-8 byte order mark and CRLF endings, as well as HTML, UTF-16,
 * broken and empty input. The folder test builds a scratch tree under the test temp dir and
 * removes it both before and after.
 */
#include "replay/recording.h"

#include <gtest/gtest.h>

#include "channels/slots.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

/// The ids a recording yields, then the error that stopped it, if any ("!" and its text).
std::vector<std::string> ids_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> ids;
  try {
    // read_recording can throw by itself, as it does for HTML or UTF-16 input, and each later call
    // of next can throw as well, so both sit inside the try. next yields nullopt once the input is
    // used up.
    RecordedMessages next = read_recording(in, "rec", built_in_slots());
    while (std::optional<RecordedMessage> m = next()) ids.push_back(std::to_string(m->message.id) + "@" + m->where());
  } catch (const ReplayError& e) {
    // Once an error is thrown nothing more is read, so a "!" entry is always the last in the list.
    ids.push_back(std::string("!") + e.what());
  }
  return ids;
}

// Two JSON-lines records, ids 1 and 2, for channel 7; where() gives "rec:" and the line that holds
// each one.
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
      // Telegram Desktop's default format, and a copy saved as UTF-16
      {"<!DOCTYPE html>\n<html>\n <head>\n", {"!rec is an HTML export, which signal-replay cannot read: export the chat history again with the format set to JSON (Telegram Desktop: Export chat history, Format: JSON) and replay the result.json it writes"}},
      {"\n<html><head>", {"!rec is an HTML export, which signal-replay cannot read: export the chat history again with the format set to JSON (Telegram Desktop: Export chat history, Format: JSON) and replay the result.json it writes"}},
      {"<p>not an export</p>", {"!rec:1:1: neither a Telegram Desktop export (a JSON object with a \"messages\" array) nor JSON lines (a JSON object a line)"}},
      {std::string("\xFF\xFE{\0\n\0", 6), {"!rec is UTF-16 text, and signal-replay reads UTF-8: replay the export's own result.json, or save this file again as UTF-8"}},
      {std::string("\xFE\xFF\0{\0\n", 6), {"!rec is UTF-16 text, and signal-replay reads UTF-8: replay the export's own result.json, or save this file again as UTF-8"}},
      {std::string("{\0\"\0", 4), {"!rec is UTF-16 text, and signal-replay reads UTF-8: replay the export's own result.json, or save this file again as UTF-8"}},
  };
  // Streaming c.input after a failed check prints the failing case.
  for (const Case& c : cases) EXPECT_EQ(ids_of(c.input), c.ids) << c.input;
}

// A complete line of bad JSON is reported without a column, as JSON lines. An object still open at
// the end of the input is reported with line and column, as an export. rfind(prefix, 0) == 0
// checks only how the text starts.
TEST(Recording, ABrokenFirstLineIsReportedByItsFormat) {
  // A whole line with bad JSON stays JSON lines; an object left open is an export cut short.
  const std::vector<std::string> broken = ids_of("{\"id\": 1, oops}\n");
  ASSERT_EQ(broken.size(), 1u);
  EXPECT_EQ(broken[0].rfind("!rec:1: not a valid JSON message", 0), 0u) << broken[0];
  const std::vector<std::string> open = ids_of("{\"name\": \"c\",\n");
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0], "!rec:2:1: the file ends early (is it cut short?): expected a key");
}

// The two files are read side by side. The ASSERT on has_value stops the test as soon as one of
// them runs out before the other, so their counts must match as well.
TEST(Recording, TheExportAndItsJsonLinesGiveTheSameMessages) {
  std::ifstream as_export(REPLAY_TESTDATA "/export.json", std::ios::binary);
  std::ifstream as_lines(REPLAY_TESTDATA "/export.jsonl", std::ios::binary);
  ASSERT_TRUE(as_export && as_lines);
  RecordedMessages from_export = read_recording(as_export, "export.json", built_in_slots());
  RecordedMessages from_lines = read_recording(as_lines, "export.jsonl", built_in_slots());
  for (;;) {
    const std::optional<RecordedMessage> a = from_export();
    const std::optional<RecordedMessage> b = from_lines();
    ASSERT_EQ(a.has_value(), b.has_value());
    if (!a) break;
    EXPECT_EQ(a->message.id, b->message.id);
    EXPECT_EQ(a->message.text, b->message.text) << a->message.id;
    EXPECT_EQ(a->message.date, b->message.date) << a->message.id;
    EXPECT_EQ(a->message.destination.kind, b->message.destination.kind) << a->message.id;
    EXPECT_EQ(a->message.destination.id, b->message.destination.id) << a->message.id;
    EXPECT_EQ(a->reply_to, b->reply_to) << a->message.id;
  }
}

// The export is about a megabyte on one line: a thousand entries of a thousand 'x' each. After the
// first message, less than 200,000 bytes may have been consumed.
TEST(Recording, LongFirstLinesAreTakenOnlyAsFarAsNeeded) {
  // An export squeezed onto one line is read message by message, not taken whole first.
  const std::string text(1000, 'x');
  std::string one_line = R"({"name": "c", "type": "public_channel", "id": 7, "messages": [)";
  for (int id = 1; id <= 1000; ++id)
    one_line += std::string(id > 1 ? "," : "") + R"({"id": )" + std::to_string(id) + R"(, "type": "message", "date_unixtime": "5", "text": ")" + text + R"("})";
  one_line += "]}";
  std::istringstream as_export(one_line);
  RecordingFacts facts;
  RecordedMessages messages = read_recording(as_export, "rec", built_in_slots(), &facts);
  ASSERT_TRUE(messages());
  const std::streamoff taken = as_export.tellg();  // -1 once the whole input was taken
  EXPECT_GT(taken, 0);
  EXPECT_LT(taken, 200000) << "of " << one_line.size();
  // chat_type is already filled after the first message, because the chat's fields come before
  // "messages".
  EXPECT_EQ(facts.chat_type, "public_channel");
  int count = 1;
  while (messages()) ++count;
  EXPECT_EQ(count, 1000);

  // A JSON-lines record longer than what is read to decide is still read whole, and so is the next.
  const std::string record = R"({"id": 1, "date": 5, "peer": {"type": "channel", "id": 7}, "text": ")" + std::string(300000, 'y') + "\"}";
  std::istringstream as_lines(record + "\n" + line2 + "\n");
  RecordedMessages lines = read_recording(as_lines, "rec", built_in_slots());
  const std::optional<RecordedMessage> first = lines();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->message.text.size(), 300000u);
  const std::optional<RecordedMessage> second = lines();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->where(), "rec:2");
  EXPECT_FALSE(lines());
}

// facts.empty is true only for input that holds nothing but whitespace. An export whose only entry
// is a service entry yields no message, but it is not empty, and it counts one service entry.
TEST(Recording, EmptyInputIsToldApart) {
  for (const std::string input : {"", "\n \r\n\t"}) {
    std::istringstream in(input);
    RecordingFacts facts;
    RecordedMessages messages = read_recording(in, "rec", built_in_slots(), &facts);
    EXPECT_FALSE(messages());
    EXPECT_TRUE(facts.empty);
  }
  std::istringstream no_messages(R"({"messages": [{"id": 1, "type": "service"}]})");
  RecordingFacts facts;
  RecordedMessages messages = read_recording(no_messages, "rec", built_in_slots(), &facts);
  EXPECT_FALSE(messages());
  EXPECT_FALSE(facts.empty);
  EXPECT_EQ(facts.service_entries, 1u);
}

TEST(Recording, AnExportsFolderGivesItsResultJson) {
  namespace fs = std::filesystem;
  const fs::path base = fs::path(testing::TempDir()) / "recording_path";
  fs::remove_all(base);
  // "json" gets a result.json, "html" gets only a messages.html, and "other" gets only a photos
  // subfolder, so each of recording_path's outcomes is reached.
  for (const char* folder : {"json", "html", "other"}) fs::create_directories(base / folder);
  std::ofstream(base / "json" / "result.json") << "{}";
  std::ofstream(base / "html" / "messages.html") << "<!DOCTYPE html>";
  fs::create_directories(base / "other" / "photos");
  const std::string at = base.string();
  // The expected path is built with fs::path, so its separators are the system's own. A trailing
  // slash gives the same result.
  EXPECT_EQ(recording_path(at + "/json"), (base / "json" / "result.json").string());
  EXPECT_EQ(recording_path(at + "/json/"), (base / "json" / "result.json").string());
  EXPECT_EQ(recording_path(at + "/json/result.json"), at + "/json/result.json");
  EXPECT_EQ(recording_path(at + "/missing.json"), at + "/missing.json");  // its opening says it is missing
  const auto error_of = [](const std::string& path) {
    try {
      recording_path(path);
    } catch (const ReplayError& e) {
      return std::string(e.what());
    }
    // An empty string means recording_path did not throw.
    return std::string();
  };
  EXPECT_EQ(error_of(at + "/html"), "the folder " + at + "/html holds an HTML export (messages.html), which signal-replay cannot read: export the chat history again with the format set to JSON (Telegram Desktop: Export chat history, Format: JSON) and replay the result.json it writes");
  EXPECT_EQ(error_of(at + "/other"), "the folder " + at + "/other holds no result.json; name the folder that Telegram Desktop's Export chat "
                                    "history wrote (Format: JSON), or the file itself");
  fs::remove_all(base);
}
