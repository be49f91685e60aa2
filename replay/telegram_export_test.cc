/*
 * Checks read_telegram_export against the fixture file and against small JSON texts built in each
 * test. A helper drains the returned RecordedMessages callable until it yields nothing or throws
 * ReplayError, and keeps each message's id, text, date and reply as a Read, so that a test
 * compares the whole list and the error's text at once. The tests cover the top object's shape and
 * each message's fields. They also check where an error is placed as "name:line:column", that
 * messages read before an error or a cut are kept, reading across the buffer with a head already
 * taken, local dates in older exports, and when the chat's facts become known.
 */
#include "replay/telegram_export.h"

#include <gtest/gtest.h>

#include "channels/slots.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "settings.h"

namespace {

// The four values a test compares for each message. The defaulted equality lets whole vectors go
// to EXPECT_EQ, and the operator below prints a Read when they differ.
struct Read {
  std::int64_t id;
  std::string text;
  std::int64_t date;
  std::optional<std::int64_t> reply_to;
  bool operator==(const Read&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Read& r) {
  return out << "{" << r.id << ", \"" << r.text << "\", " << r.date << ", "
             << (r.reply_to ? std::to_string(*r.reply_to) : "none") << "}";
}

/// Every message the reader yields, and the error that stopped it ("" when none).
std::pair<std::vector<Read>, std::string> read_all(std::istream& in) {
  // The try wraps the loop, where each call of next reads on and may throw. With the built-in
  // slots, every message here is expected to land on slot 1's channel.
  RecordedMessages next = read_telegram_export(in, "result.json", built_in_slots());
  std::vector<Read> read;
  try {
    while (std::optional<RecordedMessage> m = next()) {
      EXPECT_EQ(m->message.destination.kind, PeerKind::peerChannel);
      EXPECT_EQ(m->message.destination.id, idChannel1);
      read.push_back({m->message.id, m->message.text, m->message.date, m->reply_to});
    }
  } catch (const ReplayError& e) {
    // Messages yielded before the error are returned along with its text.
    return {read, e.what()};
  }
  return {read, ""};
}

std::pair<std::vector<Read>, std::string> read_all(const std::string& text) {
  std::istringstream in(text);
  return read_all(in);
}

}  // namespace

TEST(TelegramExport, ReadsTheFixturesMessages) {
  std::ifstream in(REPLAY_TESTDATA "/export.json", std::ios::binary);
  ASSERT_TRUE(in);
  const auto [read, error] = read_all(in);
  EXPECT_EQ(error, "");
  // Ids the export holds but the reader does not yield are absent here. Message 8's reply id 1000
  // is yielded as given, and message 11, which answers another chat, yields none.
  const std::vector<Read> expected = {
      {2, "EURUSD | SELL LIMIT @ 1.0950\nSL: 1.1000\nTP: 1.0900 / 1.0850 / 1.0800", 1709546400, {}},
      // bold and link parts joined with the plain parts between them
      {3, "GBPUSD | BUY @ 1.2650\nSL 1.2600\nTP 1.2700\nChart: https://www.tradingview.com/x/AbC123/", 1709550000, {}},
      {4, "XAUUSD | BUY NOW @ 2110 \xF0\x9F\x94\xA5\nSL 2100\nTP1 2120\nTP2 2130", 1709553600, {}},  // a photo's caption
      {5, "close half now", 1709557200, 2},
      {6, "Move SL to entry", 1709560800, 3},
      {7, "", 1709564400, {}},  // a sticker
      {8, "USDJPY | BUY @ 151.20\nSL 150.70\nTP 152.00", 1709568000, 1000},
      {9, "Gold outlook: we BUY the dip\nSL 2090", 1709571600, {}},
      {10, "Weekly report: EURUSD SELL bias \xE2\x80\x94 \"see you\" Monday", 1709575200, {}},
      {11, "close", 1709578800, {}},  // answers a message of another chat
      {12, "", 1709582400, {}},       // a poll
      {14, "TP1 hit \xE2\x9C\x85 close the rest", 1709589600, 4},
  };
  EXPECT_EQ(read, expected);
}

// Each case gives the input, how many messages come before the error, and the error's beginning.
// `message` is 64 characters and `{"messages": [` is 14, so a single message fills columns 15 to
// 78. In `]} {}` the stray `{` is therefore at 82, in " " + message the second `{` is at 80, and
// the second array's `[` is at 94.
TEST(TelegramExport, TopLevelShapes) {
  const std::string message = R"({"id": 5, "type": "message", "date_unixtime": "17", "text": "a"})";
  struct Case {
    std::string input;
    std::size_t messages;
    std::string error;  // its beginning; "" for none
  };
  const Case cases[] = {
      {R"({"messages": []})", 0, ""},
      {"{\"name\": \"x\", \"messages\": [" + message + "], \"extra\": {\"a\": [1, \"]\"]}}\n\n", 1, ""},
      {R"({"id": 1, "name": "\"messages\"", "messages": [)" + message + "]}", 1, ""},
      {"{\"name\": \"x\"}", 0, "result.json:1:13: the export's top object ends without a \"messages\" array"},
      {"[1]", 0, "result.json:1:1: expected '{' at the start of a Telegram Desktop export"},
      {"{\"messages\": {}}", 0, "result.json:1:14: expected an array for \"messages\""},
      {"{\"chats\": {\"list\": []}}", 0, "result.json:1:11: this is an export of the whole account"},
      {"{\"messages\": [" + message + "], \"messages\": []}", 1, "result.json:1:94: a second \"messages\" array"},
      {"{\"messages\": [" + message + "]} {}", 1, "result.json:1:82: unexpected text after the end of the export"},
      {"{\"messages\": [" + message + " " + message + "]}", 1, "result.json:1:80: expected ',' or ']' after a message"},
      {"{\"messages\": [" + message + ",]}", 1, "result.json:1:80: expected a message object in \"messages\""},
      {"{\"messages\": [17]}", 0, "result.json:1:15: expected a message object in \"messages\""},
      {"{\"name\": nope, \"messages\": []}", 0, "result.json:1:11: not valid JSON: syntax error"},
      {"{\"messages\": [{\"id\": 1e999}]}", 0, "result.json:1:15: not valid JSON: "},
  };
  for (const Case& c : cases) {
    const auto [read, error] = read_all(c.input);
    EXPECT_EQ(read.size(), c.messages) << c.input;
    // Only the expected beginning is compared. An empty expectation is a prefix of anything, so
    // the check below asks for no error at all.
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.input;
    if (c.error.empty()) {
      EXPECT_EQ(error, "") << c.input;
    }
  }
}

TEST(TelegramExport, BadMessagesSayWhereAndKeepWhatCameBefore) {
  const std::string head = "{\n \"messages\": [\n  {\"id\": 1, \"type\": \"message\", \"date_unixtime\": \"5\"},\n  ";  // then the case's entry
  const std::string at = "result.json:4:3: ";
  struct Case {
    std::string entry;
    std::string error;  // its beginning
  };
  // Among the dates, a February 29 of 2023, hour 24 and a time in 1969 are refused, and the
  // twenty-digit date_unixtime exceeds a 64-bit integer. In the first cut-short case, the
  // 43-character entry spans columns 3 to 45, so the error stands at 46, just past its last byte.
  // The empty entry is reported where a message would begin.
  const Case cases[] = {
      {R"({"type": "message", "date_unixtime": "6"})", at + "a message without \"id\""},
      {R"({"id": "2", "type": "message", "date_unixtime": "6"})", at + "expected an integer for \"id\""},
      {R"({"id": 2, "type": 1, "date_unixtime": "6"})", at + "message 2: expected a string for \"type\""},
      {R"({"id": 2, "type": "message", "date_unixtime": 6})", at + "message 2: expected a string of digits for \"date_unixtime\""},
      {R"({"id": 2, "type": "message", "date_unixtime": "6a"})", at + "message 2: expected a string of digits"},
      {R"({"id": 2, "type": "message", "date_unixtime": "-6"})", at + "message 2: expected a string of digits"},
      {R"({"id": 2, "type": "message", "date_unixtime": "99999999999999999999"})", at + "message 2: expected a string of digits"},
      // without "date_unixtime", "date" must be a local time of the one form older exports write
      {R"({"id": 2, "type": "message"})", at + "message 2: expected a string of digits for \"date_unixtime\", or a local time such as \"2020-09-15T12:34:56\" for \"date\""},
      {R"({"id": 2, "type": "message", "date": 1709546400})", at + "message 2: expected a string of digits for \"date_unixtime\", or a local time"},
      {R"({"id": 2, "type": "message", "date": "2024-03-04 10:00:00"})", at + "message 2: expected a string of digits for \"date_unixtime\", or a local time"},
      {R"({"id": 2, "type": "message", "date": "2024-03-04T10:00"})", at + "message 2: expected a string of digits for \"date_unixtime\", or a local time"},
      {R"({"id": 2, "type": "message", "date": "2023-02-29T10:00:00"})", at + "message 2: expected a string of digits for \"date_unixtime\", or a local time"},
      {R"({"id": 2, "type": "message", "date": "2024-03-04T24:00:00"})", at + "message 2: expected a string of digits for \"date_unixtime\", or a local time"},
      {R"({"id": 2, "type": "message", "date": "1969-12-31T12:00:00"})", at + "message 2: expected a string of digits for \"date_unixtime\", or a local time"},
      // a "date_unixtime" that is there is used or refused, whatever "date" says
      {R"({"id": 2, "type": "message", "date": "2024-03-04T10:00:00", "date_unixtime": ""})", at + "message 2: expected a string of digits for \"date_unixtime\""},
      {R"({"id": 2, "type": "message", "date_unixtime": "6", "text": 7})", at + "message 2: expected a string, or an array"},
      {R"({"id": 2, "type": "message", "date_unixtime": "6", "text": ["a", 7]})", at + "message 2: expected a string, or an array"},
      {R"({"id": 2, "type": "message", "date_unixtime": "6", "text": [{"type": "bold"}]})", at + "message 2: expected a string, or an array"},
      {R"({"id": 2, "type": "message", "date_unixtime": "6", "text": [{"text": 3}]})", at + "message 2: expected a string, or an array"},
      {R"({"id": 2, "type": "message", "date_unixtime": "6", "reply_to_message_id": "1"})", at + "message 2: expected an integer for \"reply_to_message_id\""},
      // the parser's own errors are placed in the file
      {"{\"id\": 2, \"type\": \"message\",\n   \"date_unixtime\": \"6\" \"text\": \"\"}",
       "result.json:5:30: not valid JSON: syntax error while parsing object - unexpected string literal"},
      {"{\"id\": 2, \"type\": \"message\", \"date_unixtime\": \"6\", \"text\": \"\xC3\xA9\xFF\"}",
       "result.json:4:64: not valid JSON: syntax error while parsing value - invalid string: ill-formed UTF-8 byte"},
      // cut short: inside a message, and between messages
      {"{\"id\": 2, \"type\": \"message\", \"text\": \"BUY @", "result.json:4:46: the file ends early (is it cut short?): expected the end of the message that begins at line 4, column 3"},
      {"", "result.json:4:3: the file ends early (is it cut short?): expected a message"},
  };
  for (const Case& c : cases) {
    const auto [read, error] = read_all(head + c.entry);
    // Every case keeps message 1, read before the bad entry.
    ASSERT_EQ(read.size(), 1u) << c.entry;
    EXPECT_EQ(read[0].id, 1);
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.entry;
  }
}

// The service entry's null date is never looked at, and a message's null text reads as an empty
// string.
TEST(TelegramExport, SkipsServiceEntriesWithoutLookingAtTheirFields) {
  const auto [read, error] = read_all(
      R"({"messages": [{"id": 1, "type": "service", "action": "pin_message", "date_unixtime": null},)"
      R"( {"id": 2, "type": "message", "date_unixtime": "9", "text": null}]})");
  EXPECT_EQ(error, "");
  EXPECT_EQ(read, (std::vector<Read>{{2, "", 9, {}}}));
}

TEST(TelegramExport, ReadsInOnePassAcrossItsBuffer) {
  // Messages larger than the read buffer, and text already taken by the caller.
  const std::string long_text(200000, 'x');
  // The input lacks the opening '{', which comes below as the head "{\n". The head's line counts,
  // so message n sits on line n+1, as where() shows. Each text ends with a bold part whose escaped
  // `"}` must not be taken as the message's end; it decodes to the two characters expected after
  // long_text.
  std::string input = "\"messages\": [";
  for (int id = 1; id <= 3; ++id)
    input += std::string(id > 1 ? ",\n" : "") + "{\"id\": " + std::to_string(id) +
             ", \"type\": \"message\", \"date_unixtime\": \"1\", \"text\": [\"" + long_text + "\", {\"type\": \"bold\", \"text\": \"\\\"}\"}]}";
  input += "]}";
  std::istringstream in(input);
  RecordedMessages next = read_telegram_export(in, "result.json", built_in_slots(), "{\n");
  for (int id = 1; id <= 3; ++id) {
    const std::optional<RecordedMessage> m = next();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->message.id, id);
    EXPECT_EQ(m->message.text, long_text + "\"}");
    EXPECT_EQ(m->where(), "result.json:" + std::to_string(id + 1));
  }
  // After the end, further calls keep yielding nothing.
  EXPECT_FALSE(next());
  EXPECT_FALSE(next());
}

// end is one past the last '}', so every cut, from the empty text on, loses at least that brace.
// Each must fail as cut short, after yielding a leading run of the messages that the whole file
// gives.
TEST(TelegramExport, CutAnywhereItSaysSoAfterTheMessagesBeforeTheCut) {
  std::ifstream in(REPLAY_TESTDATA "/export.json", std::ios::binary);
  const std::string whole(std::istreambuf_iterator<char>(in), {});
  const auto [all, none] = read_all(whole);
  ASSERT_EQ(none, "");
  const std::size_t end = whole.rfind('}') + 1;
  for (std::size_t cut = 0; cut < end; ++cut) {
    const auto [read, error] = read_all(whole.substr(0, cut));
    ASSERT_NE(error.find(": the file ends early (is it cut short?): expected "), std::string::npos)
        << "cut at " << cut << ": " << error;
    ASSERT_LE(read.size(), all.size());
    ASSERT_TRUE(std::equal(read.begin(), read.end(), all.begin())) << "cut at " << cut;
  }
}

// From 2020-01-15 11:00 to 2020-02-29 11:00 is 16 days of January plus 29 of February, so 45 days.
// The service entry is skipped but counted in facts.
TEST(TelegramExport, OlderExportsGiveLocalTimesInDate) {
  // January and a leap day, away from clock changes: local times an hour apart are 3600 s apart.
  RecordingFacts facts;
  std::istringstream in(
      R"({"name": "Kestrave VIP", "type": "public_channel", "id": 1385294675, "messages": [)"
      R"({"id": 1, "type": "service", "date": "2020-01-15T09:00:00", "action": "create_channel"},)"
      R"({"id": 2, "type": "message", "date": "2020-01-15T10:00:00", "text": "a"},)"
      R"({"id": 3, "type": "message", "date": "2020-01-15T11:00:00", "text": "b"},)"
      R"({"id": 4, "type": "message", "date": "2020-02-29T11:00:00", "text": "c"}]})");
  RecordedMessages next = read_telegram_export(in, "result.json", built_in_slots(), {}, &facts);
  const std::optional<RecordedMessage> a = next();
  ASSERT_TRUE(a);
  // local_dates is already set once the first message is yielded.
  EXPECT_TRUE(facts.local_dates);
  const std::optional<RecordedMessage> b = next();
  const std::optional<RecordedMessage> c = next();
  ASSERT_TRUE(b && c);
  EXPECT_EQ(b->message.date - a->message.date, 3600);
  EXPECT_EQ(c->message.date - b->message.date, 45 * 86400);
  EXPECT_FALSE(next());
  EXPECT_EQ(facts.service_entries, 1u);

  // An export with "date_unixtime" uses it and tells of no local dates.
  RecordingFacts current;
  // With both fields present, date_unixtime wins, here 17.
  std::istringstream with_unixtime(R"({"messages": [{"id": 1, "type": "message", "date": "2020-01-15T10:00:00", "date_unixtime": "17"}]})");
  RecordedMessages read = read_telegram_export(with_unixtime, "result.json", built_in_slots(), {}, &current);
  EXPECT_EQ(read()->message.date, 17);
  EXPECT_FALSE(current.local_dates);
}

// The chat's fields are told only when the first message is read, not when the reader is made.
// Fields of the wrong JSON type leave the type and name empty and give no id. The "type" after the
// messages array changes nothing.
TEST(TelegramExport, TellsItsChatBeforeTheFirstMessage) {
  struct Case {
    std::string head;  // the top object's fields before "messages"
    std::string type, name;
    std::optional<std::int64_t> id;
  };
  const Case cases[] = {
      {R"("name": "Alice", "type": "personal_chat", "id": 5550001,)", "personal_chat", "Alice", 5550001},
      {R"("id": 1385294675, "type": "public_channel", "name": "Kestrave \"VIP\"",)", "public_channel", "Kestrave \"VIP\"", 1385294675},
      {"", "", "", {}},
      // fields of another form tell nothing
      {R"("name": 7, "type": ["x"], "id": "5",)", "", "", {}},
  };
  for (const Case& c : cases) {
    RecordingFacts facts;
    std::istringstream in("{" + c.head + R"("messages": [{"id": 1, "type": "message", "date_unixtime": "1"}], "type": "late"})");
    RecordedMessages next = read_telegram_export(in, "result.json", built_in_slots(), {}, &facts);
    EXPECT_FALSE(facts.chat_known);
    ASSERT_TRUE(next()) << c.head;
    EXPECT_TRUE(facts.chat_known) << c.head;
    EXPECT_EQ(facts.chat_type, c.type) << c.head;
    EXPECT_EQ(facts.chat_name, c.name) << c.head;
    EXPECT_EQ(facts.chat_id, c.id) << c.head;
    EXPECT_FALSE(next());
    EXPECT_EQ(facts.chat_type, c.type) << "fields after the messages are not the chat's";
  }
}
