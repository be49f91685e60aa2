/*
 * Tests replay_recording by feeding it recordings built as strings and turning every observer call
 * into one text line. Recorder writes each callback into `told` and keeps each handling's console
 * and error text in separate lists. replay wraps the call with a single slot for idChannel1 that
 * writes to first.txt, a fake clock stamping "T", and a write function that collects "file: line"
 * strings instead of touching files. expect_told compares lines exactly or by prefix, so the cases
 * pin the order of read, note, handled and end calls without fixing every word of long messages.
 */
#include "replay/replay_loop.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "settings.h"
#include "testing/fake_clocks.h"

namespace {

/// Writes down what it is told, one line a call.
class Recorder final : public ReplayObserver {
 public:
  // The count passed in is the running total, so "read 2" before "handled 2" shows that each
  // message is announced before it is handled.
  void message_read(std::size_t read) override { told.push_back("read " + std::to_string(read)); }
  void note(std::string_view text) override { told.push_back("note: " + std::string(text)); }
  void message_handled(const HandledMessage& handled) override {
    const HandlingOutcome& outcome = handled.outcome;
    std::string line = "handled " + std::to_string(handled.message.id);
    if (handled.reply_to) line += " reply_to " + std::to_string(*handled.reply_to);
    line += ": ";
    // The checks run in a fixed order: an unwatched message shows only "not watched", then a
    // failure, then a written command, else "nothing". An outcome holding both a failure and a
    // command is therefore reported only as failed.
    if (!outcome.watched) line += "not watched";
    else if (!outcome.failure.empty()) line += "failed: " + outcome.failure;
    else if (!outcome.written.empty()) line += outcome.written;
    else line += "nothing";
    // The count of rules is added only when some rule held, e.g. " (1 rules)" after the opening
    // post's command.
    if (!outcome.rules_held.empty()) line += " (" + std::to_string(outcome.rules_held.size()) + " rules)";
    told.push_back(line);
    // The views are stored as owned strings, so later checks do not rely on the views still being
    // valid once the callback returns.
    consoles.emplace_back(handled.console);
    errors.emplace_back(handled.errors);
  }
  void replay_ended(const ReplayEnd& end) override {
    std::string line = "end: read " + std::to_string(end.tally.read) + ", watched " + std::to_string(end.tally.watched);
    if (!end.error.empty()) line += ", error: " + std::string(end.error);
    if (!end.closing_note.empty()) line += ", closing: " + std::string(end.closing_note);
    told.push_back(line);
    // The summary is kept as an owned string for the same reason as the console lines.
    summary = end.summary;
  }

  std::vector<std::string> told;
  std::vector<std::string> consoles, errors;
  std::string summary;
};

/// The line of a message of JSON lines to the first slot's channel.
std::string record(int id, const std::string& text, const std::string& rest = "") {
  // Every line gets the same date and idChannel1 as its peer. `rest` is placed inside the object
  // after the text, so it must begin with a comma, as in R"(, "reply_to": 1)". `text` goes in
  // unescaped, so it must hold no quote or backslash.
  return R"({"id": )" + std::to_string(id) + R"(, "date": 1700000000, "peer": {"type": "channel", "id": )" +
         std::to_string(idChannel1) + R"(}, "text": ")" + text + "\"" + rest + "}\n";
}

struct Replayed {
  bool whole = false;
  std::vector<std::string> writes;  // "file: line"
};

Replayed replay(const std::string& recording, std::span<ReplayObserver* const> observers, const std::string& name = "rec") {
  std::istringstream input(recording);
  Replayed replayed;
  ReplaySetup setup;
  setup.slots = {{idChannel1, "Chan", "first.txt"}};
  // One clock object serves every call and its stamp is set to "T" each time, so the console lines
  // read "(Received: T)".
  static FakeClocks clocks;
  clocks.stamp = "T";
  setup.clocks = &clocks;
  // The lambda captures `replayed` by reference; this is valid because replay_recording returns
  // before `replayed` is returned.
  setup.write = [&](const std::string& path, std::string_view line) { replayed.writes.push_back(path + ": " + std::string(line)); };
  replayed.whole = replay_recording(input, name, observers, setup);
  return replayed;
}

/// `told` matches `expected`, where an expected line ending in "..." needs only to begin so.
void expect_told(const std::vector<std::string>& told, const std::vector<std::string>& expected, const std::string& what) {
  // ASSERT_EQ leaves only this helper on a count mismatch, which keeps the indexing below in
  // range; the loop in the test goes on to the next case.
  ASSERT_EQ(told.size(), expected.size()) << what << "\n" << testing::PrintToString(told);
  for (std::size_t i = 0; i < told.size(); ++i) {
    const std::string& e = expected[i];
    // A trailing "..." makes the check a prefix match, so "handled 1: /open..." accepts any line
    // that starts with "handled 1: /open".
    if (e.ends_with("...")) EXPECT_TRUE(told[i].starts_with(e.substr(0, e.size() - 3))) << what << ": " << told[i];
    else EXPECT_EQ(told[i], e) << what;
  }
}

}  // namespace

// In the first case, message 3 replies to id 99, which the file lacks, and writes nothing. Message
// 4 comes from a user rather than the channel, so it is not watched, and the end reports 4 read
// and 3 watched.
TEST(ReplayLoop, TellsEachMessageReadAndHandledAndTheEnd) {
  const std::string post = "EURUSD | BUY @ 1.1";
  const std::string export_head = R"({"name": "Alice", "type": "personal_chat", "id": 5550001, "messages": [)";
  const std::string entry = R"({"id": 3, "type": "message", "date_unixtime": "1700000000", "text": "EURUSD | BUY @ 1.1"})";
  struct Case {
    std::string name;
    std::string recording;
    bool whole;
    std::vector<std::string> told;
    std::vector<std::string> writes;
  };
  // A repeated id is counted as read ("read 2") but gets no handled line, and the replay returns
  // false. Bad lines and HTML input end with an error prefixed by the name "rec" and the line
  // number.
  const Case cases[] = {
      {"a post, replies to it and to what the file lacks, another chat",
       record(1, post) + record(2, "close", R"(, "reply_to": 1)") + record(3, "close", R"(, "reply_to": 99)") +
           R"({"id": 4, "date": 1, "peer": {"type": "user", "id": 5}, "text": "EURUSD | BUY @ 1.1"})" "\n",
       true,
       {"read 1", "handled 1: /open EURUSD,BUY,0,0,0,-1,-1,1700000000 (1 rules)", "read 2",
        "handled 2 reply_to 1: /close EURUSD,1700000000 (1 rules)", "read 3", "handled 3 reply_to 99: nothing", "read 4",
        "handled 4: not watched", "end: read 4, watched 3"},
       {"first.txt: /open EURUSD,BUY,0,0,0,-1,-1,1700000000", "first.txt: /close EURUSD,1700000000"}},
      {"a handling that fails",
       record(1, "EURUSD BUY now"), true,
       {"read 1", "handled 1: failed: line 1 holds \"BUY\" or \"SELL\" but no \"@\"...", "end: read 1, watched 1"}, {}},
      {"a bad line after a good one: what came before stays handled",
       record(1, post) + "not json\n", false,
       {"read 1", "handled 1: /open...", "end: read 1, watched 1, error: rec:2: not a valid JSON message..."},
       {"first.txt: /open EURUSD,BUY,0,0,0,-1,-1,1700000000"}},
      {"a repeated id is read, but never handled",
       record(1, post) + record(1, "close"), false,
       {"read 1", "handled 1: /open...", "read 2", "end: read 2, watched 1, error: rec:2: message id 1 is repeated"},
       {"first.txt: /open EURUSD,BUY,0,0,0,-1,-1,1700000000"}},
      {"the export of a private chat: the note comes before its first message is handled",
       export_head + entry + "]}", true,
       {"note: rec is the export of \"Alice\" (personal_chat, id 5550001), which is no channel or group...", "read 1",
        "handled 3: /open EURUSD,BUY,0,0,0,-1,-1,1700000000 (1 rules)", "end: read 1, watched 1"},
       {"first.txt: /open EURUSD,BUY,0,0,0,-1,-1,1700000000"}},
      {"an old export, and one of no messages: notes before the end",
       R"({"messages": [{"id": 1, "type": "message", "date": "2020-09-15T12:34:56", "text": "hi"}]})", true,
       {"note: rec has no \"date_unixtime\" (an older export)...", "read 1", "handled 1: nothing", "end: read 1, watched 1"}, {}},
      {"an export of a chat without messages",
       export_head + "]}", true,
       {"note: rec is the export of \"Alice\"...", "end: read 0, watched 0, closing: rec holds no messages"}, {}},
      {"empty input", "\n", true,
       {"end: read 0, watched 0, closing: rec holds no messages: it is empty (was the export, or its copy, finished?)"}, {}},
      {"an HTML export is bad input before any message",
       "<!DOCTYPE html>\n<html>\n", false, {"end: read 0, watched 0, error: rec is an HTML export..."}, {}},
  };
  // Each case gets a fresh Recorder. The summary starts with "Replay of rec:" in every case,
  // including errors and empty input.
  for (const Case& c : cases) {
    Recorder recorder;
    ReplayObserver* const observers[] = {&recorder};
    const Replayed replayed = replay(c.recording, observers);
    EXPECT_EQ(replayed.whole, c.whole) << c.name;
    expect_told(recorder.told, c.told, c.name);
    EXPECT_EQ(replayed.writes, c.writes) << c.name;
    EXPECT_TRUE(recorder.summary.starts_with("Replay of rec:\n")) << c.name;
  }
}

// Both observers must hear identical lines. Message 1 prints two console lines and a blank one.
// Message 2, which lacks "@", prints only the received line plus an error report. Message 3, plain
// chat, prints nothing and reports no error.
TEST(ReplayLoop, EveryObserverHearsEachHandlingsOwnConsoleLinesAndErrors) {
  Recorder first, second;
  ReplayObserver* const observers[] = {&first, &second};
  replay(record(1, "EURUSD | SELL @ 1.2") + record(2, "EURUSD SELL now") + record(3, "good morning"), observers, "x.jsonl");
  EXPECT_EQ(first.told, second.told);
  EXPECT_EQ(first.consoles, second.consoles);
  EXPECT_EQ(first.errors, second.errors);
  ASSERT_EQ(first.consoles.size(), 3u);
  EXPECT_EQ(first.consoles[0],
            "Received trade signal from: Chan (Received: T)\n     MT4 signal: /open EURUSD,SELL,0,0,0,-1,-1,1700000000 (Sent: T)\n \n");
  EXPECT_EQ(first.consoles[1], "Received trade signal from: Chan (Received: T)\n");
  EXPECT_EQ(first.consoles[2], "");
  EXPECT_EQ(first.errors[0], "");
  EXPECT_TRUE(first.errors[1].starts_with("ERROR:intake:message dated 1700000000 dropped: line 1 holds")) << first.errors[1];
  EXPECT_EQ(first.errors[2], "");
}
