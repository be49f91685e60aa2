/*
 * Drives handle_message through a fixture that writes one slot's signal file into a fresh folder
 * and catches the console and error streams in string streams, with FakeClocks giving one fixed
 * time stamp. Messages are built by post and reply, then pass through taken_in, which sets the
 * slot number as a client would before the handler sees them. Each test checks the console text,
 * the outcome's fields, the signal file and the error stream together. The cases cover reply
 * rules, new posts, the destination filter, failed fetches, parses and writes, observers,
 * SIGNAL_MAX_AGE, the hand-over, a slot's own rules and edits of kept posts.
 */
#include "intake/event_handler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/file_in_place.h"
#include "settings.h"
#include "testing/fake_clocks.h"
#include "testing/test_folder.h"

namespace {

namespace fs = std::filesystem;

// post_date is the default date of a post, so it is also the trade id that replies answering it
// carry; reply_date is the reply's own date, the one that error lines ("message dated 1700000999")
// and a reply judged as a post show.
constexpr std::int64_t post_date = 1700000000;
constexpr std::int64_t reply_date = 1700000999;

// A new post: it has no fetch_replied, so handle runs the open rule and the ignored-word check on
// it; its slot stays 0 until taken_in sets it.
IncomingMessage post(std::string text, Destination to = {PeerKind::peerChannel, idChannel1}, std::int64_t date = post_date) {
  IncomingMessage m;
  m.text = std::move(text);
  m.destination = to;
  m.date = date;
  return m;
}

// A reply dated reply_date whose fetch yields a post with `post_text` dated `answered_date`; the
// handler takes the trade id from that date, so an answered_date of 1700000500 gives "/close
// EURUSD,1700000500". The lambda owns its copy of the text, so the fetch can run more than once.
IncomingMessage reply(std::string text, std::string post_text, std::int64_t answered_date = post_date) {
  IncomingMessage m = post(std::move(text), {PeerKind::peerChannel, idChannel1}, reply_date);
  m.fetch_replied = [post_text = std::move(post_text), answered_date]() -> std::optional<IncomingMessage> {
    IncomingMessage answered;
    answered.text = post_text;
    answered.date = answered_date;
    return answered;
  };
  return m;
}

// `m` as a client hands it over: with the slot of `slots` that its destination names.
IncomingMessage taken_in(IncomingMessage m, const Slots& slots) {
  // A destination that slot_of does not find leaves slot 0, and handle returns before anything is
  // printed for such a message.
  if (const Slot* slot = slots.slot_of(m.destination)) m.slot = slot->number;
  return m;
}

// Handles `m` as the client takes it in and hands it over.
HandlingOutcome handle_taken(const IncomingMessage& m, const HandlerOutput& output) {
  return handle_message(taken_in(m, output.slots), output);
}

// The line print_rule_line makes: the rule's console text, the slot's name and FakeClocks' fixed
// stamp; outcome.rules_held holds the same line without its final line feed.
std::string line_of(std::string_view console_text) {
  return std::string(console_text) + std::string(nameChannel1) + " (Received: 2026.01.02 03:04:05)\n";
}

// The line write_command appends once a command passes the lists and the age check; the " \n"
// after it leaves a blank line between messages on the console.
std::string signal_report(std::string_view signal) {
  return "     MT4 signal: " + std::string(signal) + " (Sent: 2026.01.02 03:04:05)\n \n";
}

// Each test gets a fresh folder, and file_ may be pointed elsewhere between calls, because handle
// builds its HandlerOutput from file_ on every call.
class Handler : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fresh_test_folder("intake_test");
    file_ = (dir_ / "CHANNEL_01.txt").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // One slot (idChannel1, nameChannel1, file_), with no hand-over, no kept posts and a max_age of
  // zero, so every /open is written whatever its age.
  HandlingOutcome handle(const IncomingMessage& m) {
    return handle_taken(m, HandlerOutput{out_, err_, {{idChannel1, std::string(nameChannel1), file_}}, clocks_});
  }
  std::string file_content() const {
    std::ifstream in(file_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
  std::string file_;
  std::ostringstream out_, err_;
  FakeClocks clocks_;  // every console time stamp "2026.01.02 03:04:05"
};

}  // namespace

TEST_F(Handler, ReplyRulesPrintTheirLinesAndWriteTheLastOne) {
  struct Case {
    const char* reply;
    std::vector<std::string_view> console_texts;
    const char* written;  // empty: nothing written
  };
  const Case cases[] = {
      {"close", {"Received trade close from: "}, "/close EURUSD,1700000000"},
      {"Take profit hit", {"Received trade close from: "}, "/close EURUSD,1700000000"},
      {"close half now", {"Received trade half close from: "}, "/closehalf EURUSD,1700000000"},
      {"close half, move sl to entry", {"Received trade half close and BE from: "}, "/closehalfbe EURUSD,1700000000"},
      {"close part", {"Received trade partial close from: "}, "/closepartial EURUSD,1700000000"},
      {"take partial, break even", {"Received trade partial close and BE from: "}, "/closepartialbe EURUSD,1700000000"},
      {"move sl to entry", {"Received trade breakeven from: "}, "/breakeven EURUSD,1700000000"},
      {"cancel", {"Received trade delete from: "}, "/delete EURUSD,1700000000"},
      {"close or cancel the order", {"Received trade close from: ", "Received trade delete from: "}, "/delete EURUSD,1700000000"},
      {"move sl to 1.05", {"Received trade update from: "}, "/update EURUSD,SL,1.05,1700000000"},
      {"take partial profit, move sl to 1.05",
       {"Received trade partial close from: ", "Received trade update from: "}, "/update EURUSD,SL,1.05,1700000000"},
      {"ignore and close", {}, ""},
      {"good luck", {}, ""},
      {"buy more @ 1.2", {}, ""},  // a reply is never judged by the open rule
  };
  // The console and the file are reset per case, so each case's expectations concern that reply
  // alone, and a case that writes nothing must leave no file behind.
  for (const auto& c : cases) {
    out_.str("");
    fs::remove(file_);
    const HandlingOutcome outcome = handle(reply(c.reply, "eurusd | buy @ 1.1"));
    std::string expected;
    std::vector<std::string> rules_held;
    // One expected line per rule that held, in their order; the copy for rules_held drops the line
    // feed, as print_rule_line does.
    for (const auto text : c.console_texts) {
      expected += line_of(text);
      rules_held.push_back(line_of(text));
      rules_held.back().pop_back();
    }
    // A non-empty `written` adds the MT4 line after the rule lines, since the command is written
    // once every reply rule has run.
    if (*c.written) expected += signal_report(c.written);
    EXPECT_EQ(out_.str(), expected) << c.reply;
    EXPECT_EQ(outcome.rules_held, rules_held) << c.reply;
    EXPECT_EQ(outcome.written, c.written) << c.reply;
    EXPECT_EQ(file_content(), c.written) << c.reply;
    // The file exists only when a command was written: a reply that no rule takes creates no file.
    EXPECT_EQ(fs::exists(file_), *c.written != '\0') << c.reply;
  }
  EXPECT_EQ(err_.str(), "");
}

// The close rule holds and prints its line, then the update rule's parser throws; handle_message
// catches the throw, prints what was gathered and reports the failure on err, and nothing is
// written.
TEST_F(Handler, AFailingRuleDropsTheLinesOfEarlierRulesToo) {
  // the close rule holds, then the update rule finds no stop-loss value
  const HandlingOutcome outcome = handle(reply("take profit, set sl", "eurusd | buy @ 1.1"));
  // Both rule lines still reach the console, because handle_message prints the gathered console in
  // its catch branch too.
  EXPECT_EQ(out_.str(), line_of("Received trade close from: ") + line_of("Received trade update from: "));
  EXPECT_EQ(outcome.rules_held.size(), 2u) << "the rules that held are told with the failure";
  EXPECT_EQ(outcome.written, "");
  EXPECT_FALSE(fs::exists(file_));
  EXPECT_NE(err_.str().find("ERROR:intake:message dated 1700000999 dropped: update without a stop-loss value"),
            std::string::npos) << err_.str();
}

TEST_F(Handler, NewPostsBecomeOpenSignals) {
  // The lines of a post are split at "\n": the sell limit, the stop-loss and three targets each
  // land in their own field of the /open.
  HandlingOutcome outcome = handle(post("eurusd | sell limit @ 1.09\nsl: 1.10\ntp: 1.08 / 1.07 / 1.06"));
  EXPECT_EQ(outcome.written, "/open EURUSD,SELL,1.09,1.10,1.08,1.07,1.06,1700000000");
  EXPECT_EQ(out_.str(), line_of("Received trade signal from: ") + signal_report(outcome.written));
  EXPECT_EQ(file_content(), outcome.written);

  // a reply whose post is gone is judged as a post, with its own date as trade id
  IncomingMessage orphan = post("gbpusd | buy @ 1.25", {PeerKind::peerChannel, idChannel1}, reply_date);
  // A fetch that yields nothing leaves `replied` empty, so the open rule runs with the message's
  // own date as trade id; since fetch_replied is set, no ignored-word check runs.
  orphan.fetch_replied = [] { return std::optional<IncomingMessage>(); };
  EXPECT_EQ(handle(orphan).written, "/open GBPUSD,BUY,0,0,0,-1,-1,1700000999");

  // a direction line without "@": the rule's line stays printed, nothing is written
  out_.str("");
  // The open rule's condition holds and its parser throws: the rule's line stays printed, the
  // error goes to err, and the file keeps the previous /open.
  outcome = handle(post("eurusd buy now"));
  EXPECT_EQ(out_.str(), line_of("Received trade signal from: "));
  EXPECT_EQ(outcome.written, "");
  EXPECT_EQ(file_content(), "/open GBPUSD,BUY,0,0,0,-1,-1,1700000999");
  EXPECT_NE(err_.str().find("line 1 holds \"BUY\" or \"SELL\" but no \"@\""), std::string::npos) << err_.str();
}

// Only the peer kinds and ids that slot_of matches are watched; a user chat or a wrong id with the
// same kind is left out.
TEST_F(Handler, FiltersByDestination) {
  struct Case { Destination to; bool watched; };
  const Case cases[] = {
      {{PeerKind::peerChannel, idChannel1}, true},
      {{PeerKind::peerChat, idChannel1}, true},   // a basic group with the channel's id
      {{PeerKind::peerUser, idChannel1}, false},  // a private chat, whatever its id
      {{PeerKind::other, idChannel1}, false},
      {{PeerKind::peerChannel, idChannel1 + 1}, false},
      {{PeerKind::peerChannel, -1000000000000 - idChannel1}, false},  // the client's chat id is no channel id
  };
  for (const auto& c : cases) {
    IncomingMessage m = reply("close", "eurusd | buy @ 1.1");
    m.destination = c.to;
    bool fetched = false;
    // The fetch is wrapped to record that it ran: handle calls fetch_replied before it checks the
    // slot, so even an unwatched message is fetched.
    auto fetch = m.fetch_replied;
    m.fetch_replied = [&] { fetched = true; return fetch(); };
    out_.str("");
    EXPECT_EQ(handle(m).watched, c.watched);
    EXPECT_TRUE(fetched) << "the fetch comes before the filter";
    // An unwatched message prints nothing at all; a watched one prints at least its close rule's
    // line.
    EXPECT_EQ(out_.str().empty(), !c.watched);
  }
  // The watched cases wrote a /close, each over the last, so the file exists at the end.
  EXPECT_EQ(fs::exists(file_), true);
  EXPECT_EQ(err_.str(), "");
}

TEST_F(Handler, TradeIdIsTheDateOfTheAnsweredMessage) {
  // a reply to a reply takes the earlier reply's date and resolves the symbol from its text
  handle(reply("close", "eurusd looks done, close it later", 1700000500));
  EXPECT_EQ(file_content(), "/close EURUSD,1700000500");
  // An answered date of 0 still becomes a trade id, written as "0".
  handle(reply("CLOSE", "XAUUSD | SELL @ 1900", 0));
  EXPECT_EQ(file_content(), "/close XAUUSD,0");
}

TEST_F(Handler, ReplyWhoseFetchYieldsNothingGivesNoManagementLine) {
  // The fetch yields nothing, so this text is judged as a post: the open rule does not take "close
  // eurusd now", and no reply rule runs, so nothing prints.
  IncomingMessage m = post("close eurusd now", {PeerKind::peerChannel, idChannel1}, reply_date);
  m.fetch_replied = [] { return std::optional<IncomingMessage>(); };
  EXPECT_EQ(handle(m).written, "");
  EXPECT_EQ(out_.str(), "") << "a new post never gives a management line";
}

TEST_F(Handler, PostsThatAreNoSignalPrintNothing) {
  // The empty text is among them: no rule takes it, and neither the console nor the file is
  // touched.
  for (const char* text : {"good morning", "weekly report: buy side won", "buy eurusd, close gbpusd", ""}) {
    EXPECT_EQ(handle(post(text)).written, "") << text;
  }
  EXPECT_EQ(out_.str(), "");
}

TEST_F(Handler, FetchFailureEndsTheHandlingBeforeAnythingIsPrinted) {
  IncomingMessage m = reply("close", "eurusd | buy @ 1.1");
  // The fetch is the first thing handle does, so its throw comes before any console line;
  // handle_message still calls keep_post and records the throw as the outcome's failure.
  m.fetch_replied = []() -> std::optional<IncomingMessage> { throw std::runtime_error("no answer in time"); };
  const HandlingOutcome outcome = handle(m);
  EXPECT_EQ(outcome.failure, "no answer in time");
  EXPECT_EQ(out_.str(), "");
  EXPECT_FALSE(fs::exists(file_));
  EXPECT_NE(err_.str().find("ERROR:intake:"), std::string::npos);
  // the next message is handled as usual
  EXPECT_EQ(handle(reply("close", "eurusd | buy @ 1.1")).written, "/close EURUSD,1700000000");
}

TEST_F(Handler, UnwritableSignalFileIsReportedAndTheNextMessageHandled) {
  // A path inside a folder that does not exist: the write throws, and write_command records the
  // error as write_failure and rethrows it.
  file_ = (dir_ / "missing-folder" / "CHANNEL_01.txt").string();
  const HandlingOutcome outcome = handle(reply("close", "eurusd | buy @ 1.1"));
  EXPECT_EQ(outcome.written, "");
  EXPECT_NE(outcome.failure.find("CHANNEL_01.txt"), std::string::npos) << outcome.failure;
  // The MT4 line is appended to the console before the write is tried, so it is printed even
  // though the write failed.
  EXPECT_EQ(out_.str(), line_of("Received trade close from: ") + signal_report("/close EURUSD,1700000000"));
  EXPECT_NE(err_.str().find("cannot create signal file"), std::string::npos) << err_.str();
  // Pointing file_ back works at once, since handle builds a new HandlerOutput on every call.
  file_ = (dir_ / "CHANNEL_01.txt").string();
  EXPECT_EQ(handle(reply("cancel", "eurusd | buy @ 1.1")).written, "/delete EURUSD,1700000000");
}

// Each write replaces the file's content, so only the /delete of the second reply remains, with no
// line end after it.
TEST_F(Handler, SignalFileHoldsOnlyTheLatestLineWithoutLineEnd) {
  handle(reply("close", "eurusd | buy @ 1.1"));
  handle(reply("cancel", "gbpusd | buy @ 1.1"));
  EXPECT_EQ(file_content(), "/delete GBPUSD,1700000000");
}

// upper_case is applied to both texts before any rule runs, so both cases print the same lines.
TEST_F(Handler, LowerAndUpperCaseAreTheSame) {
  handle(reply("Close Half", "EurUsd | Buy @ 1.1"));
  const std::string lower = out_.str();
  out_.str("");
  handle(reply("CLOSE HALF", "EURUSD | BUY @ 1.1"));
  EXPECT_EQ(out_.str(), lower);
}

// Two slots, posts and replies interleaved: each slot's commands go to its own file under its
// own name, and a reply takes the trade id of its own slot's post.
TEST_F(Handler, EachSlotWritesItsOwnFileUnderItsOwnName) {
  // Two slots, numbered 1 and 2 in the order they are listed; 3333 is in neither.
  const Slots channels = {{1111, "Kestrave VIP", (dir_ / "CHANNEL_01.txt").string()},
                                                {2222, "Gold Room", (dir_ / "CHANNEL_02.txt").string()}};
  const auto in = [](std::int64_t channel, IncomingMessage m) {
    m.destination = {PeerKind::peerChannel, channel};
    return m;
  };
  const std::vector<IncomingMessage> messages = {
      in(1111, post("eurusd | buy @ 1.1")),           // slot 1 post
      in(2222, post("xauusd | sell @ 2000", {}, 1700000200)),  // slot 2 post
      in(3333, post("gbpusd | buy @ 1.3")),           // an unwatched channel
      in(2222, reply("close half", "xauusd | sell @ 2000", 1700000200)),  // slot 2 reply to its post
      in(1111, reply("move sl to entry", "eurusd | buy @ 1.1")),
  };
  std::vector<std::size_t> slots;
  for (const IncomingMessage& m : messages) {
    const HandlingOutcome outcome =
        handle_taken(m, HandlerOutput{out_, err_, channels, clocks_});
    slots.push_back(outcome.slot);
  }
  const auto read = [](const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  };
  // The outcome's slot follows each message's channel, and it is 0 for the channel no slot names.
  EXPECT_EQ(slots, (std::vector<std::size_t>{1, 2, 0, 2, 1}));
  EXPECT_EQ(read(dir_ / "CHANNEL_01.txt"), "/breakeven EURUSD,1700000000");
  EXPECT_EQ(read(dir_ / "CHANNEL_02.txt"), "/closehalf XAUUSD,1700000200");
  // Only the two slots' files exist: the unwatched message made none.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2) << "no file for another chat";
  const std::string at = " (Received: 2026.01.02 03:04:05)\n";
  EXPECT_EQ(out_.str(), "Received trade signal from: Kestrave VIP" + at + signal_report("/open EURUSD,BUY,0,0,0,-1,-1,1700000000") +
                            "Received trade signal from: Gold Room" + at + signal_report("/open XAUUSD,SELL,0,0,0,-1,-1,1700000200") +
                            "Received trade half close from: Gold Room" + at + signal_report("/closehalf XAUUSD,1700000200") +
                            "Received trade breakeven from: Kestrave VIP" + at + signal_report("/breakeven EURUSD,1700000000"));
  EXPECT_EQ(err_.str(), "");
}

namespace {

// Writes down what it hears, one line a message.
class Heard final : public HandlingObserver {
 public:
  // One line for each outcome, holding the fields that tell a written command, a failure and a
  // failed write apart.
  void handled(const IncomingMessage& message, const HandlingOutcome& outcome) override {
    lines.push_back(std::to_string(message.date) + " slot " + std::to_string(outcome.slot) + ": written \"" +
                    outcome.written + "\", failure \"" + outcome.failure + "\", write failure \"" +
                    outcome.write_failure + "\"");
  }
  std::vector<std::string> lines;
};

}  // namespace

// Every observer hears every message, in turn: a written command, a signal file that could not
// be written (with the file's error, which is also the handling's failure), a failure that is
// no write's, and a message of another chat.
TEST_F(Handler, ObserversHearEachOutcomeAndAFailedWriteWithTheFilesError) {
  // Slot 2's file lies in a folder that does not exist, so every write for slot 2 throws.
  const std::string unwritable = (dir_ / "missing-folder" / "CHANNEL_02.txt").string();
  Heard first, second;
  const Slots slots{{1111, "Kestrave VIP", file_}, {2222, "Gold Room", unwritable}};
  // EventHandler calls handle_message and then each observer in turn, so both observers must hear
  // the same lines.
  const EventHandler handler{HandlerOutput{out_, err_, slots, clocks_}, {&first, &second}};
  const auto in = [&slots](std::int64_t channel, IncomingMessage m) {
    m.destination = {PeerKind::peerChannel, channel};
    return taken_in(m, slots);
  };
  handler(in(1111, post("eurusd | buy @ 1.1", {}, 1)));
  handler(in(2222, post("xauusd | sell @ 2000", {}, 2)));
  handler(in(1111, post("eurusd buy now", {}, 3)));
  handler(in(3333, post("gbpusd | buy @ 1.3", {}, 4)));
  // The system's own reason for a file in a missing folder ("No such file or directory" on Linux).
  const std::string cannot = "cannot create signal file \"" + unwritable + "\": " + write_in_place(unwritable, "")->reason;
  const std::vector<std::string> expected = {
      "1 slot 1: written \"/open EURUSD,BUY,0,0,0,-1,-1,1\", failure \"\", write failure \"\"",
      "2 slot 2: written \"\", failure \"" + cannot + "\", write failure \"" + cannot + "\"",
      "3 slot 1: written \"\", failure \"line 1 holds \"BUY\" or \"SELL\" but no \"@\": EURUSD BUY NOW\", write failure \"\"",
      "4 slot 0: written \"\", failure \"\", write failure \"\"",
  };
  EXPECT_EQ(first.lines, expected);
  EXPECT_EQ(second.lines, expected);
  EXPECT_EQ(file_content(), "/open EURUSD,BUY,0,0,0,-1,-1,1");
  // One report for each failure, in order; the unwatched message (date 4) and the written one give
  // none.
  EXPECT_EQ(err_.str(), "ERROR:intake:message dated 2 dropped: " + cannot + "\n" +
                            "ERROR:intake:message dated 3 dropped: line 1 holds \"BUY\" or \"SELL\" but no \"@\": EURUSD BUY NOW\n");
}

// With SIGNAL_MAX_AGE, an /open of a post older than that by Telegram's clock is not written:
// the rule's line stays, a line says why in place of the MT4 line, and the file is untouched.
// Every management command is written whatever its age.
TEST_F(Handler, AnOpenOfAnOldPostIsNotWrittenButEveryOtherCommandIs) {
  struct Case {
    const char* name;
    IncomingMessage message;
    std::int64_t telegram_now;
    std::string console;
    const char* written;  // empty: nothing
  };
  const std::string open_line = "/open EURUSD,SELL,1.09,1.10,0,-1,-1,1700000000";
  // max_age is 600 s: an age of 600 is written (age <= max_age); 601 s gives 601/60 = 10 min; 8045
  // s gives 134 min, i.e. 2 h and 134 % 60 = 14 min; 266400 s gives 74 h, i.e. 3 d and 74 % 24 = 2
  // h. The closes and the update are no /open, so they are written at a day old.
  const Case cases[] = {
      {"a young post", post("EURUSD | SELL LIMIT @ 1.09\nSL 1.10"), post_date + 600,
       line_of("Received trade signal from: ") + signal_report(open_line), "/open EURUSD,SELL,1.09,1.10,0,-1,-1,1700000000"},
      {"a post just too old", post("EURUSD | SELL LIMIT @ 1.09\nSL 1.10"), post_date + 601,
       line_of("Received trade signal from: ") + "     not written: the post is 10 min old (SIGNAL_MAX_AGE=600)\n \n", ""},
      {"a post of hours ago", post("EURUSD | SELL LIMIT @ 1.09\nSL 1.10"), post_date + 2 * 3600 + 14 * 60 + 5,
       line_of("Received trade signal from: ") + "     not written: the post is 2 h 14 min old (SIGNAL_MAX_AGE=600)\n \n", ""},
      {"a post of days ago", post("EURUSD | SELL LIMIT @ 1.09\nSL 1.10"), post_date + 3 * 86400 + 2 * 3600,
       line_of("Received trade signal from: ") + "     not written: the post is 3 d 2 h old (SIGNAL_MAX_AGE=600)\n \n", ""},
      {"a close of an old trade", reply("close", "EURUSD | SELL @ 1.09"), post_date + 86400,
       line_of("Received trade close from: ") + signal_report("/close EURUSD,1700000000"), "/close EURUSD,1700000000"},
      {"a move of the stop-loss of an old trade", reply("move sl to 1.0920", "EURUSD | SELL @ 1.09"), post_date + 86400,
       line_of("Received trade update from: ") + signal_report("/update EURUSD,SL,1.0920,1700000000"),
       "/update EURUSD,SL,1.0920,1700000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file_);
    out_.str("");
    // The fake clock's wall time stands for Telegram's time, against which too_old_to_open
    // measures the post's age.
    clocks_.wall = c.telegram_now;
    HandlerOutput output{out_, err_, {{idChannel1, std::string(nameChannel1), file_}}, clocks_};
    output.max_age = std::chrono::seconds(600);
    const HandlingOutcome outcome = handle_taken(c.message, output);
    EXPECT_EQ(out_.str(), c.console);
    EXPECT_EQ(outcome.written, c.written) << "the status line's last command stays";
    EXPECT_EQ(outcome.failure, "");
    EXPECT_EQ(fs::exists(file_) ? file_content() : "", c.written);
    EXPECT_EQ(err_.str(), "");
  }
}

// With the hand-over, a command written over one the expert never took out says so on the error
// stream; one written into a file the expert took out says nothing.
TEST_F(Handler, ACommandOverOneTheExpertNeverTookOutSaysWhichWasLost) {
  // A reference to the fake steady clock: moving it forward ages the command held in the file
  // without a real wait.
  Clocks::Steady::time_point& now = clocks_.steady;
  const Slots channels{{idChannel1, std::string(nameChannel1), file_}};
  // Commands must be taken out of the file within 30 s; the hand-over learns of each write through
  // written().
  SignalFileHandoff handoff(channels, std::chrono::seconds(30), clocks_);
  HandlerOutput output{out_, err_, channels, clocks_};
  output.handoff = &handoff;
  handle_taken(post("EURUSD | SELL LIMIT @ 1.09\nSL 1.10"), output);
  // Right after the /open is written, slot 1's command is held in the file.
  EXPECT_TRUE(handoff.held_until(1)) << "the command is in the file, not taken out";
  // Removing the file stands for the expert taking the command out, so the /close written next
  // replaces nothing and err stays empty.
  fs::remove(file_);
  handle_taken(reply("close", "EURUSD | SELL @ 1.09"), output);
  EXPECT_EQ(err_.str(), "");
  // Thirty seconds on, the /close has not been taken out; the next command for slot 1 replaces it,
  // and replacing() reports that.
  now += std::chrono::seconds(30);
  ASSERT_FALSE(handoff.held_until(1));
  // The outcome keeps the report without its "ERROR:intake:" prefix, while err gets the full line
  // before the new command is written.
  const HandlingOutcome replacing = handle_taken(reply("move sl to entry", "EURUSD | SELL @ 1.09"), output);
  EXPECT_EQ(replacing.lost_command, "slot 1's command \"/close EURUSD,1700000000\" was not taken out of CHANNEL_01.txt within 30 "
                                    "seconds; it is replaced by the next")
      << "the outcome says it too, for the notifications";
  EXPECT_EQ(err_.str(), "ERROR:intake:slot 1's command \"/close EURUSD,1700000000\" was not taken out of CHANNEL_01.txt within 30 "
                        "seconds; it is replaced by the next\n");
  EXPECT_EQ(file_content(), "/breakeven EURUSD,1700000000");
}

// The slot's own rules, one row a command kind: the lists keep out an /open alone, with one line
// in place of its MT4 line; a post with an ignored word runs no rule; every command written
// carries the broker's symbol, the line shown as written; a reply is never ignored.
TEST_F(Handler, TheSlotsOwnRulesLeaveOutOnlyOpensAndNameEveryCommandsSymbolTheBrokersWay) {
  // The broker's rules map XAUUSD to GOLD, add the suffix "m" to any other symbol, block US30 and
  // ignore posts holding RECAP; each key is what left_out_by names when that setting leaves
  // something out.
  SlotRules broker;
  broker.symbol_map = {{"XAUUSD", "GOLD"}};
  broker.symbol_map_key = "SYMBOL_MAP";
  broker.suffix = "m";
  broker.suffix_key = "SYMBOL_SUFFIX";
  broker.blocked = {"US30"};
  broker.blocked_key = "SYMBOLS_BLOCKED";
  broker.ignore_words = {"RECAP"};
  broker.ignore_words_key = "IGNORE_WORDS_1";
  // only_gold allows XAUUSD alone: any other /open, even one with no symbol, is kept out.
  SlotRules only_gold;
  only_gold.allowed = {"XAUUSD"};
  only_gold.allowed_key = "SYMBOLS_ALLOWED";
  const std::string ignored = "Post ignored from: Kestrave VIP (Received: 2026.01.02 03:04:05): it holds \"RECAP\" (IGNORE_WORDS_1)\n";
  struct Case {
    const char* name;
    const SlotRules& rules;
    IncomingMessage message;
    std::string console;
    const char* written;  // empty: nothing
    const char* left_out_by;
  };
  // Opens can be kept out by the lists; management commands are never kept out, yet they carry the
  // broker's symbol too, as "/close US30m" shows for a blocked symbol.
  const Case cases[] = {
      {"an open, mapped", broker, post("xauusd | buy @ 2300"),
       line_of("Received trade signal from: ") + signal_report("/open GOLD,BUY,0,0,0,-1,-1,1700000000"),
       "/open GOLD,BUY,0,0,0,-1,-1,1700000000", ""},
      {"an open, suffixed", broker, post("eurusd | sell @ 1.09"),
       line_of("Received trade signal from: ") + signal_report("/open EURUSDm,SELL,0,0,0,-1,-1,1700000000"),
       "/open EURUSDm,SELL,0,0,0,-1,-1,1700000000", ""},
      {"an open kept out", broker, post("us30 | buy @ 42000"),
       line_of("Received trade signal from: ") + "     not written: US30 is kept out by SYMBOLS_BLOCKED\n \n", "", "SYMBOLS_BLOCKED"},
      {"an open not allowed", only_gold, post("us30 | buy @ 42000"),
       line_of("Received trade signal from: ") + "     not written: US30 is not among SYMBOLS_ALLOWED\n \n", "", "SYMBOLS_ALLOWED"},
      {"an open of no symbol, not allowed", only_gold, post("buy now @ 1"),
       line_of("Received trade signal from: ") + "     not written: the empty symbol is not among SYMBOLS_ALLOWED\n \n", "",
       "SYMBOLS_ALLOWED"},
      {"an open allowed", only_gold, post("Xauusd | sell @ 2300"),
       line_of("Received trade signal from: ") + signal_report("/open XAUUSD,SELL,0,0,0,-1,-1,1700000000"),
       "/open XAUUSD,SELL,0,0,0,-1,-1,1700000000", ""},
      {"a post with an ignored word", broker, post("weekly recap: eurusd buy @ 1.08 was +40 pips"), ignored, "", "IGNORE_WORDS_1"},
      {"chatter with an ignored word", broker, post("recap at 5"), ignored, "", "IGNORE_WORDS_1"},
      {"a close of a blocked symbol", broker, reply("close now, recap later", "us30 | buy @ 42000"),
       line_of("Received trade close from: ") + signal_report("/close US30m,1700000000"), "/close US30m,1700000000", ""},
      {"a close of a symbol not allowed", only_gold, reply("close", "us30 | buy @ 42000"),
       line_of("Received trade close from: ") + signal_report("/close US30,1700000000"), "/close US30,1700000000", ""},
      {"a half close, mapped", broker, reply("close half", "xauusd | buy @ 2300"),
       line_of("Received trade half close from: ") + signal_report("/closehalf GOLD,1700000000"), "/closehalf GOLD,1700000000", ""},
      {"a partial close and BE", broker, reply("close part, move to break even", "eurusd | buy @ 1.1"),
       line_of("Received trade partial close and BE from: ") + signal_report("/closepartialbe EURUSDm,1700000000"),
       "/closepartialbe EURUSDm,1700000000", ""},
      {"an update", broker, reply("move sl to 2290", "xauusd | buy @ 2300"),
       line_of("Received trade update from: ") + signal_report("/update GOLD,SL,2290,1700000000"), "/update GOLD,SL,2290,1700000000",
       ""},
      {"a break-even", broker, reply("move sl to entry", "us30 | buy @ 42000"),
       line_of("Received trade breakeven from: ") + signal_report("/breakeven US30m,1700000000"), "/breakeven US30m,1700000000", ""},
      {"a delete", broker, reply("cancel", "eurusd | buy limit @ 1.1"),
       line_of("Received trade delete from: ") + signal_report("/delete EURUSDm,1700000000"), "/delete EURUSDm,1700000000", ""},
      {"a close of no symbol stays empty", broker, reply("close", "good morning"),
       line_of("Received trade close from: ") + signal_report("/close ,1700000000"), "/close ,1700000000", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file_);
    out_.str("");
    // Each case gets its own slot with its rules, so the lists and the symbol renaming apply to
    // this message alone.
    Slot slot{idChannel1, std::string(nameChannel1), file_};
    slot.rules = c.rules;
    const HandlingOutcome outcome = handle_taken(c.message, HandlerOutput{out_, err_, Slots{slot}, clocks_});
    EXPECT_EQ(out_.str(), c.console);
    EXPECT_EQ(outcome.written, c.written) << "nothing left out is recorded as written";
    EXPECT_EQ(outcome.left_out_by, c.left_out_by);
    EXPECT_EQ(fs::exists(file_) ? file_content() : "", c.written);
    EXPECT_EQ(err_.str(), "");
  }
}

// Edits of kept posts through the handler, each a sequence of the post and its edits (and a
// reply), with what is printed and written at each step.
TEST_F(Handler, AnEditOfAKeptPostGivesItsOpenOrItsUpdateOrSaysWhyNot) {
  using namespace std::chrono_literals;
  // The edit keeps id 7 by default, the id given to the post with with_id, so KeptPosts finds that
  // post; `edited` and `date` both take the edit's time, which must lie within 3600 s of the kept
  // post's date.
  const auto edit = [](std::string text, std::int64_t at, std::int64_t id = 7) {
    IncomingMessage m = post(std::move(text));
    m.id = id;
    m.edited = at;
    m.date = at;
    return m;
  };
  const auto with_id = [](IncomingMessage m, std::int64_t id) {
    m.id = id;
    return m;
  };
  // The /open the corrected post gives; judge_edit compares a later edit's /open against it.
  const std::string open = "/open EURUSD,SELL,1.0900,1.0950,1.0850,1.0800,-1,1700000000";
  // stamp_at_from is set to print the seconds as they are, so the edit's stamp reads "1700000060".
  const std::string edited = "Edit of post 1700000000 from: Kestrave VIP (Edited: 1700000060)\n";
  const std::string post_text = "EURUSD | SELL LIMIT @ 1.0900\nSL 1.0950\nTP1 1.0850\nTP2 1.0800";
  struct Step {
    IncomingMessage message;
    std::string console;
    std::string written;  // "" for nothing
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // In "a typo corrected" the third step repeats the edit and writes nothing, because handle_edit
  // kept the /open the first edit made; "outside the window" is 3601 s after a post kept for 3600
  // s.
  const std::vector<Case> cases = {
      {"a typo corrected",
       {{with_id(post("EURUSD | SELL LIMIT 1.0900\nSL 1.0950\nTP1 1.0850\nTP2 1.0800"), 7), line_of("Received trade signal from: "), ""},
        {edit(post_text, 1700000060), edited + signal_report(open), open},
        {edit(post_text, 1700000070), "", ""}}},
      {"the stop-loss moved, twice the same",
       {{with_id(post(post_text), 7), line_of("Received trade signal from: ") + signal_report(open), open},
        {edit("EURUSD | SELL LIMIT @ 1.0900\nSL 1.0960\nTP1 1.0850\nTP2 1.0800", 1700000060),
         edited + signal_report("/update EURUSD,SL,1.0960,1700000000"), "/update EURUSD,SL,1.0960,1700000000"},
        {edit("EURUSD | SELL LIMIT @ 1.0900\nSL 1.0960\nTP1 1.0850\nTP2 1.0800", 1700000060), "", ""}}},
      {"the stop-loss and the second target moved",
       {{with_id(post(post_text), 7), line_of("Received trade signal from: ") + signal_report(open), open},
        {edit("EURUSD | SELL LIMIT @ 1.0900\nSL 1.0960\nTP1 1.0850\nTP2 1.0790", 1700000060),
         edited + "     not carried: the second target from 1.0800 to 1.0790; no command changes it\n" +
             signal_report("/update EURUSD,SL,1.0960,1700000000"),
         "/update EURUSD,SL,1.0960,1700000000"}}},
      {"the entry price changed",
       {{with_id(post(post_text), 7), line_of("Received trade signal from: ") + signal_report(open), open},
        {edit("EURUSD | SELL LIMIT @ 1.0910\nSL 1.0950\nTP1 1.0850\nTP2 1.0800", 1700000060),
         edited + "     not written: the edit changes the entry price from 1.0900 to 1.0910; no command carries it\n \n", ""}}},
      {"a link preview of a post that gave nothing",
       {{with_id(post("Good morning https://example.com"), 7), "", ""}, {edit("Good morning https://example.com", 1700000060), "", ""}}},
      {"outside the window",
       {{with_id(post("EURUSD | SELL LIMIT 1.0900"), 7), line_of("Received trade signal from: "), ""},
        {edit(post_text, 1700000000 + 3601), "", ""}}},
      {"an edit of a reply, which is no kept post",
       {{with_id(reply("move sl to 1.10", post_text), 8), line_of("Received trade update from: ") +
                                                             signal_report("/update EURUSD,SL,1.10,1700000000"),
         "/update EURUSD,SL,1.10,1700000000"},
        {edit("move sl to 1.20", 1700000060, 8), "", ""}}},
      {"a typo post answered by a reply, then corrected",
       {{with_id(post("EURUSD | SELL LIMIT 1.0900"), 7), line_of("Received trade signal from: "), ""},
        {[&] {
           // The reply (id 8) answers post 7, so handle calls kept_posts->replied for post 7, and
           // the later correction of that post writes no /open.
           IncomingMessage m = reply("close", "EURUSD | SELL LIMIT 1.0900");
           m.id = 8;
           m.fetch_replied = [] {
             IncomingMessage answered;
             answered.id = 7;
             answered.date = 1700000000;
             answered.text = "EURUSD | SELL LIMIT 1.0900";
             return std::optional<IncomingMessage>(answered);
           };
           return m;
         }(),
         line_of("Received trade close from: ") + signal_report("/close EURUSD,1700000000"), "/close EURUSD,1700000000"},
        {edit(post_text, 1700000060),
         edited + "     not written: a reply to the post was handled before it was corrected; the channel has managed the trade "
                  "that the post did not open\n \n",
         ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh session folder for each case, so the KeptPosts made on it starts with no posts and
    // the cases cannot see one another's.
    fs::remove_all(dir_ / "session");
    fs::create_directory(dir_ / "session");
    KeptPosts kept((dir_ / "session").string(), 1, 3600s, err_);
    // Telegram's time when posts are kept, passed to keep() through telegram_seconds.
    clocks_.wall = 1700000010;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i + 1));
      const Step& step = c.steps[i];
      // The file and the console are reset at every step, so each step's expectations hold for
      // that message alone, while `kept` carries the posts from step to step.
      fs::remove(file_);
      out_.str("");
      HandlerOutput output{out_, err_, {{idChannel1, std::string(nameChannel1), file_}}, clocks_};
      output.kept_posts = &kept;
      clocks_.stamp_at_from = [](std::int64_t seconds) { return std::to_string(seconds); };
      const HandlingOutcome outcome = handle_taken(step.message, output);
      EXPECT_EQ(out_.str(), step.console);
      EXPECT_EQ(outcome.written, step.written);
      EXPECT_EQ(fs::exists(file_) ? file_content() : "", step.written);
    }
  }
}
