// The reader and an expert that takes each command out of the signal file, as the reader's main
// wires them: the live client over the TDLib stand-in, the handler writing real files, and an
// expert beside them. Every command of a gap reaches the expert once, in order; an expert that is
// away costs each command the bound, then the next replaces it with a line saying so; a stop cuts
// a wait and leaves the message to the next start; an /open of an old post is not written.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "intake/event_handler.h"
#include "intake/signal_file_handoff.h"
#include "messaging/kept_marks.h"
#include "messaging/tdlib_client.h"
#include "testing/fake_tdlib.h"
#include "testing/scripted_login.h"
#include "testing/test_folder.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::int64_t channel_id = 1385294675;
constexpr std::int64_t channel_chat = -1001385294675;
constexpr std::int64_t wall_time = 1700100000;

// TDLib numbers a chat's server messages 2^20 apart; message n was posted n minutes after the first.
constexpr std::int64_t nth(std::int64_t n) { return n << 20; }
constexpr std::int64_t dated(std::int64_t n) { return 1700000000 + 60 * n; }

json signal_post(std::int64_t n, std::int64_t date = 0) {
  return FakeTdlib::message(channel_chat, nth(n), date != 0 ? date : dated(n), FakeTdlib::text("EURUSD | SELL LIMIT @ 1.09\nSL 1.10"));
}
json close_reply(std::int64_t n, std::int64_t answers, std::int64_t date = 0) {
  return FakeTdlib::message(channel_chat, nth(n), date != 0 ? date : dated(n), FakeTdlib::text("close it"),
                            FakeTdlib::reply_to(channel_chat, nth(answers)));
}
std::string open_of(std::int64_t date) { return "/open EURUSD,SELL,1.09,1.10,0,-1,-1," + std::to_string(date); }
std::string close_of(std::int64_t date) { return "/close EURUSD," + std::to_string(date); }

std::string content_of_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An expert in the terminal: every 100 to 300 ms it looks at the file; what it finds there it
// acts on, then takes it out, by deleting or by emptying the file.
class Expert {
 public:
  enum class TakesOut { deleting, emptying };

  Expert(fs::path file, TakesOut how) : file_(std::move(file)), how_(how), thread_([this] { run(); }) {}
  ~Expert() { stop(); }

  /// Waits until the file is taken out (or a few seconds passed), then stops looking.
  void finish() {
    for (int i = 0; i < 100 && fs::exists(file_) && fs::file_size(file_) > 0; ++i) std::this_thread::sleep_for(50ms);
    stop();
  }
  std::vector<std::string> received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }

 private:
  void stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
  }
  void run() {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pause(100, 300);
    while (!done_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
      std::error_code error;
      if (!fs::exists(file_, error) || fs::file_size(file_, error) == 0) continue;
      const std::string command = content_of_file(file_);
      if (command.empty()) continue;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.push_back(command);
      }
      if (how_ == TakesOut::deleting)
        fs::remove(file_, error);
      else
        std::ofstream(file_, std::ios::binary | std::ios::trunc);
    }
  }

  fs::path file_;
  TakesOut how_;
  std::mutex mutex_;
  std::vector<std::string> received_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

class ExpertHandoff : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path ram_disk = "/dev/shm";
    directory_ = fs::is_directory(ram_disk) ? fresh_test_folder("expert_handoff_test", ram_disk) : fresh_test_folder("expert_handoff_test");
    td.on["getOption"] = [this](const json&) {
      td.log_in(channel_id);
      if (at_start) at_start();
    };
    td.on["loadChats"] = [this](const json& request) { td.answer_error(request, 404, "Not Found"); };
    td.on["openChat"] = [this](const json& request) { td.answer_ok(request); };
    td.on["close"] = [this](const json&) { td.update(FakeTdlib::authorization("authorizationStateClosed")); };
    td.on["getRepliedMessage"] = [this](const json& request) { td.answer(request, td.history.replied(request)); };
  }
  void TearDown() override { fs::remove_all(directory_); }

  fs::path signal_file() const { return directory_ / "CHANNEL_01.txt"; }
  std::string database() const { return (directory_ / "Telegram").string(); }

  // One run of the reader with the hand-over's `bound`, as its main wires it: until `handled`
  // messages of the channel were handled and TDLib is idle (or `stop_at` on the stand-in's clock).
  void run(std::size_t handled_count, std::chrono::seconds bound = 30s) {
    out.str("");
    Slot slot{channel_id, "Kestrave VIP", signal_file().string()};
    slot.rules = rules;
    const Slots channels{slot};
    td.clocks.stamp = "T";
    td.clocks.wall_from = [this] { return wall_clock(); };
    SignalFileHandoff handoff(channels, bound, td.clocks);
    HandlerOutput output{out, err, channels, td.clocks};
    output.handoff = &handoff;
    output.max_age = max_age;
    // The posts kept for their edits, read from the session folder as a new process reads them.
    std::optional<KeptPosts> kept;
    if (edits.count() > 0) kept.emplace(database(), 1, edits, err);
    output.kept_posts = kept ? &*kept : nullptr;
    struct CaughtUp final : ClientObserver {
      std::optional<KeptPosts>& posts;
      const Clocks& clocks;
      CaughtUp(std::optional<KeptPosts>& k, const Clocks& c) : posts(k), clocks(c) {}
      void caught_up(std::size_t) override {
        if (posts) posts->catch_up_over(clocks.telegram_seconds());
      }
    } caught_up(kept, td.clocks);
    ClientObservers heard({&waits, &caught_up});
    handled = 0;
    const EventHandler handler{output, {}};
    TdlibSettings settings;
    settings.database_directory = database();
    settings.api_id = 94575;
    settings.api_hash = "0123456789abcdef0123456789abcdef";
    settings.watched = SlotChats(channels);
    const std::size_t pages_before = td.requests("getChatHistory").size();
    td.clocks.stop_from = [this, handled_count, pages_before] {
      if (stop_at && td.clocks.now() >= *stop_at) return 15;
      const bool filled = !wait_for_fill || td.requests("getChatHistory").size() > pages_before;
      return handled >= handled_count && filled && td.idle() ? 15 : 0;
    };
    settings.late_after = late_after;
    settings.hand_over_gate = &handoff;
    settings.follow_edits = edits.count() > 0;
    std::unique_ptr<TelegramClient> client =
        open_tdlib_client(std::move(settings), td.clocks, login, err, td.json_interface(), &heard);
    client->register_message_handler([this, &handler](const IncomingMessage& message) {
      handed_at.push_back(td.clocks.now());
      handler(message);
      ++handled;
      if (kill_after == message.text) throw Killed{};
    });
    client->start("+1");
    try {
      client->run_until_disconnected();
    } catch (const Killed&) {
      client.reset();  // dropped without its close: nothing more is handed over
      return;
    }
    client->close();
  }

  std::vector<std::string> sent_lines() const {
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);)
      if (line.rfind("     MT4 signal: ", 0) == 0) lines.push_back(line.substr(17, line.find(" (Sent: ") - 17));
    return lines;
  }

  FakeTdlib td;
  ScriptedLogin login;
  std::ostringstream out, err;
  std::function<void()> at_start;
  std::optional<FakeTdlib::Clock::time_point> stop_at;
  std::chrono::seconds max_age{0};
  SlotRules rules;  // the slot's own
  std::chrono::seconds edits{0};  // SIGNAL_EDITS
  struct Killed {};
  std::string kill_after;  // the text of the message (or edit) after whose handling the reader is killed
  bool wait_for_fill = false;  // a run ends only once it has asked for the history
  std::function<std::int64_t()> wall_clock = [] { return wall_time; };
  std::chrono::seconds late_after = 24h * 3650;
  // The client's waits for TDLib, as the service's watchdog hears them.
  struct Waits final : ClientObserver {
    explicit Waits(FakeTdlib& stand_in) : td(stand_in) {}
    void waiting() override { at.push_back(td.clocks.now()); }
    FakeTdlib& td;
    std::vector<FakeTdlib::Clock::time_point> at;
  } waits{td};
  std::size_t handled = 0;
  std::vector<FakeTdlib::Clock::time_point> handed_at;

 private:
  fs::path directory_;
};

// A stop with 60 posts and replies missed; at the next start the gap comes from the history, 60
// commands at once. Each reaches the expert once, in order, whether it deletes the file or
// empties it, and none is written over one it had not taken out.
TEST_F(ExpertHandoff, EveryCommandOfAGapReachesTheExpertOnceInOrder) {
  for (const Expert::TakesOut how : {Expert::TakesOut::deleting, Expert::TakesOut::emptying}) {
    SCOPED_TRACE(how == Expert::TakesOut::deleting ? "an expert that deletes the file" : "an expert that empties it");
    TearDown();
    td = FakeTdlib();
    err.str("");
    SetUp();
    td.clocks.real_time = true;
    Expert expert(signal_file(), how);
    std::vector<std::string> expected{open_of(dated(1))};
    at_start = [this] { td.update(td.history.deliver(signal_post(1))); };
    run(1);
    // While the reader is stopped: 30 posts, each with a reply that closes it.
    for (std::int64_t n = 2; n <= 61; n += 2) {
      td.history.add(signal_post(n));
      td.history.add(close_reply(n + 1, n));
      expected.push_back(open_of(dated(n)));
      expected.push_back(close_of(dated(n)));
    }
    at_start = nullptr;
    run(60);
    expert.finish();
    EXPECT_THAT(expert.received(), ElementsAreArray(expected));
    EXPECT_THAT(sent_lines(), ElementsAreArray(std::vector<std::string>(expected.begin() + 1, expected.end())));
    EXPECT_THAT(err.str(), Not(HasSubstr("was not taken out")));
    EXPECT_EQ(content_of_file(fs::path(mark_path(database(), 1))), mark_text({channel_chat, nth(61)}));
  }
}

// No expert takes anything out: each command waits the bound after the one before it, then is
// written anyway, with a line that names the command the expert lost. The wait is none of
// Telegram's: the watchdog keeps being told, and a message received in time is not called late.
TEST_F(ExpertHandoff, WithTheExpertAwayEachCommandWaitsTheBoundThenReplacesTheLast) {
  const FakeTdlib::Clock::time_point origin = td.clocks.now();
  // All three received within seconds of their posting; the last is handed over a minute later.
  wall_clock = [this, origin] { return dated(1) + 5 + std::chrono::duration_cast<std::chrono::seconds>(td.clocks.now() - origin).count(); };
  late_after = 60s;
  at_start = [this] {
    td.update(td.history.deliver(signal_post(1)));
    td.update(td.history.deliver(close_reply(2, 1, dated(1) + 1)));
    td.update(td.history.deliver(close_reply(3, 1, dated(1) + 2)));
  };
  run(3);
  ASSERT_EQ(handed_at.size(), 3u);
  EXPECT_EQ(handed_at[1] - handed_at[0], 30s) << "the bound, from the first command's write";
  EXPECT_EQ(handed_at[2] - handed_at[1], 30s);
  EXPECT_THAT(sent_lines(), ElementsAreArray({open_of(dated(1)), close_of(dated(1)), close_of(dated(1))}));
  EXPECT_EQ(err.str(),
            "ERROR:intake:slot 1's command \"" + open_of(dated(1)) +
                "\" was not taken out of CHANNEL_01.txt within 30 seconds; it is replaced by the next\n"
                "ERROR:intake:slot 1's command \"" + close_of(dated(1)) +
                "\" was not taken out of CHANNEL_01.txt within 30 seconds; it is replaced by the next\n");
  EXPECT_EQ(content_of_file(signal_file()), close_of(dated(1)));
  for (std::size_t i = 1; i < waits.at.size(); ++i)
    EXPECT_LT(waits.at[i] - waits.at[i - 1], 1s) << "the watchdog went unheard for a second";
  EXPECT_GE(waits.at.back() - waits.at.front(), 60s);
}

// A stop while a command waits for the expert: it is not written, its message is named as left
// for the next start, and the mark stays behind it. At the next start the command left in the
// file counts as not taken out; once the expert takes it, the waiting command is written.
TEST_F(ExpertHandoff, AStopCutsTheWaitAndTheNextStartWritesTheCommand) {
  at_start = [this] {
    td.update(td.history.deliver(signal_post(1)));
    td.update(td.history.deliver(close_reply(2, 1)));
  };
  stop_at = td.clocks.now() + 10s;
  run(2);
  EXPECT_THAT(sent_lines(), ElementsAreArray({open_of(dated(1))}));
  EXPECT_EQ(err.str(), "ERROR:messaging:message dated " + std::to_string(dated(2)) +
                           " not handled before the stop; it is handled at the next start\n");
  EXPECT_EQ(content_of_file(signal_file()), open_of(dated(1)));
  EXPECT_EQ(content_of_file(fs::path(mark_path(database(), 1))), mark_text({channel_chat, nth(1)}));

  // The next start: the expert takes the old command out 5 seconds after it, and is away again.
  err.str("");
  stop_at.reset();
  at_start = nullptr;
  const FakeTdlib::Clock::time_point start = td.clocks.now();
  bool taken = false;
  td.on_idle = [this, start, &taken] {
    if (taken || td.clocks.now() < start + 5s) return;
    taken = true;
    fs::remove(signal_file());
  };
  handed_at.clear();
  run(1);
  EXPECT_THAT(sent_lines(), ElementsAreArray({close_of(dated(1))}));
  ASSERT_EQ(handed_at.size(), 1u);
  EXPECT_GE(handed_at[0] - start, 5s);
  EXPECT_LT(handed_at[0] - start, 6s);
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(content_of_file(signal_file()), close_of(dated(1)));
}

// SIGNAL_MAX_AGE over a gap from the history that holds posts and replies older and younger than
// it, by Telegram's clock while the PC's clock is two hours ahead: only the old opens are left
// out, each with its line; every reply is written; the mark moves past all; the next start hands
// nothing over again.
TEST_F(ExpertHandoff, AnOldOpenOfAGapIsNotWrittenAndNeverComesAgain) {
  wall_clock = [] { return wall_time + 7200; };  // the PC's clock
  max_age = 600s;
  td.on_idle = [this] { fs::remove(signal_file()); };  // an expert that takes each at once
  const auto telegram_time = [this] {
    td.update({{"@type", "updateOption"}, {"name", "unix_time"},
               {"value", {{"@type", "optionValueInteger"}, {"value", std::to_string(wall_time)}}}});
  };
  at_start = [&] {
    telegram_time();
    td.update(td.history.deliver(FakeTdlib::message(channel_chat, nth(1), wall_time - 86400, FakeTdlib::text("good morning"))));
  };
  run(1);
  td.history.add(signal_post(2, wall_time - 3600));       // an hour old: left out
  td.history.add(close_reply(3, 2, wall_time - 3000));    // its close: written
  td.history.add(signal_post(4, wall_time - 601));        // just too old
  td.history.add(signal_post(5, wall_time - 300));        // young enough
  td.history.add(close_reply(6, 5, wall_time - 100));
  at_start = telegram_time;
  run(5);
  EXPECT_THAT(sent_lines(), ElementsAreArray({close_of(wall_time - 3600), open_of(wall_time - 300), close_of(wall_time - 300)}));
  EXPECT_THAT(out.str(), HasSubstr("Received trade signal from: Kestrave VIP (Received: T)\n"
                                   "     not written: the post is 1 h 0 min old (SIGNAL_MAX_AGE=600)\n \n"));
  EXPECT_THAT(out.str(), HasSubstr("     not written: the post is 10 min old (SIGNAL_MAX_AGE=600)\n \n"));
  EXPECT_EQ(content_of_file(fs::path(mark_path(database(), 1))), mark_text({channel_chat, nth(6)}));

  wait_for_fill = true;
  run(0);
  EXPECT_EQ(out.str(), "") << "nothing of the gap comes again";
}

// The whole handling on the test's clocks alone, dated a quarter of a century ago: a post 30 s
// old by Telegram's time and by the PC's, with SIGNAL_MAX_AGE and the late warning at a minute.
// Any real clock would find it decades old: the open left out, a late warning, today's stamps.
TEST_F(ExpertHandoff, AHandlingRunsOnTheFakeClocksAlone) {
  constexpr std::int64_t then = 1000000000;  // 2001
  wall_clock = [] { return then; };
  max_age = 60s;
  late_after = 60s;
  at_start = [this] {
    td.update({{"@type", "updateOption"}, {"name", "unix_time"},
               {"value", {{"@type", "optionValueInteger"}, {"value", std::to_string(then)}}}});
    td.update(td.history.deliver(signal_post(1, then - 30)));
  };
  run(1);
  EXPECT_EQ(out.str(), "Received trade signal from: Kestrave VIP (Received: T)\n     MT4 signal: " + open_of(then - 30) +
                           " (Sent: T)\n \n");
  EXPECT_EQ(content_of_file(signal_file()), open_of(then - 30));
  EXPECT_EQ(err.str(), "");
  EXPECT_LT(td.clocks.steady - FakeTdlib::Clock::time_point{}, 60s) << "the waits on the stand-in's clock";
}

// The slot's own rules on the live path, over a gap from the history: a mapped post and its
// reply, a blocked post and its reply (whose command is written), a post with an ignored word.
// Each message moves the mark, so the next start hands none of them over again.
TEST_F(ExpertHandoff, TheSlotsOwnRulesOnTheLivePathAndNothingComesAgain) {
  rules.symbol_map = {{"XAUUSD", "GOLD"}};
  rules.symbol_map_key = "SYMBOL_MAP";
  rules.suffix = "m";
  rules.suffix_key = "SYMBOL_SUFFIX";
  rules.blocked = {"US30"};
  rules.blocked_key = "SYMBOLS_BLOCKED";
  rules.ignore_words = {"WEEKLY RECAP"};
  rules.ignore_words_key = "IGNORE_WORDS";
  td.on_idle = [this] { fs::remove(signal_file()); };  // an expert that takes each at once
  const auto post = [](std::int64_t n, const char* text) {
    return FakeTdlib::message(channel_chat, nth(n), dated(n), FakeTdlib::text(text));
  };
  at_start = [&] { td.update(td.history.deliver(post(1, "good morning"))); };
  run(1);
  td.history.add(post(2, "XAUUSD | BUY @ 2300"));
  td.history.add(close_reply(3, 2));
  td.history.add(post(4, "US30 | BUY @ 42000"));
  td.history.add(close_reply(5, 4));
  td.history.add(post(6, "Weekly recap: EURUSD BUY @ 1.0800 was +40 pips"));
  at_start = nullptr;
  run(5);
  EXPECT_THAT(sent_lines(), ElementsAreArray({"/open GOLD,BUY,0,0,0,-1,-1," + std::to_string(dated(2)), "/close GOLD," +
                                              std::to_string(dated(2)), "/close US30m," + std::to_string(dated(4))}));
  EXPECT_THAT(out.str(), HasSubstr("Received trade signal from: Kestrave VIP (Received: T)\n"
                                   "     not written: US30 is kept out by SYMBOLS_BLOCKED\n \n"));
  EXPECT_THAT(out.str(), HasSubstr("Post ignored from: Kestrave VIP (Received: T): it holds \"WEEKLY RECAP\" (IGNORE_WORDS)\n"));
  EXPECT_EQ(content_of_file(fs::path(mark_path(database(), 1))), mark_text({channel_chat, nth(6)}));

  wait_for_fill = true;
  run(0);
  EXPECT_EQ(out.str(), "") << "nothing of the gap comes again";
}

// TDLib's updates of an edit: its new content, then when it was made.
std::vector<json> edit_updates(std::int64_t n, const std::string& text, std::int64_t edit_date) {
  return {{{"@type", "updateMessageContent"}, {"chat_id", channel_chat}, {"message_id", nth(n)}, {"new_content", FakeTdlib::text(text)}},
          {{"@type", "updateMessageEdited"}, {"chat_id", channel_chat}, {"message_id", nth(n)}, {"edit_date", edit_date},
           {"reply_markup", nullptr}}};
}

// Edits on the live path (SIGNAL_EDITS=3600, with the hand-over): a post with a typo, then its
// correction, gives its /open; the stop-loss moved while the expert still holds the slot waits
// for the expert, then goes as its /update; the mark stays at the post. The event sequence:
//   updateNewMessage post 1 "EURUSD | SELL LIMIT 1.09 / SL 1.10" (no "@": no /open);
//   updateMessageContent + updateMessageEdited of post 1, corrected (an "@"), at +60 s;
//   updateMessageContent + updateMessageEdited of post 1, the stop-loss 1.11, at +70 s, while
//     the /open is still in the file: the expert takes it out 5 s later.
TEST_F(ExpertHandoff, AnEditIsFollowedOnTheLivePathThroughTheExpertsHold) {
  edits = 3600s;
  wall_clock = [] { return dated(1) + 10; };
  const FakeTdlib::Clock::time_point start = td.clocks.now();
  td.on_idle = [this, start] {
    if (td.clocks.now() >= start + 5s) fs::remove(signal_file());  // the expert, 5 s late
  };
  at_start = [this] {
    td.update(td.history.deliver(FakeTdlib::message(channel_chat, nth(1), dated(1), FakeTdlib::text("EURUSD | SELL LIMIT 1.09\nSL 1.10"))));
    for (json& update : edit_updates(1, "EURUSD | SELL LIMIT @ 1.09\nSL 1.10", dated(1) + 60)) td.update(update);
    for (json& update : edit_updates(1, "EURUSD | SELL LIMIT @ 1.09\nSL 1.11", dated(1) + 70)) td.update(update);
  };
  run(3);
  EXPECT_THAT(sent_lines(), ElementsAreArray({"/open EURUSD,SELL,1.09,1.10,0,-1,-1," + std::to_string(dated(1)),
                                              "/update EURUSD,SL,1.11," + std::to_string(dated(1))}));
  EXPECT_THAT(out.str(), HasSubstr("Edit of post " + std::to_string(dated(1)) + " from: Kestrave VIP (Edited: " +
                                   std::to_string(dated(1) + 70) + ")\n     MT4 signal: /update"));
  ASSERT_EQ(handed_at.size(), 3u);
  EXPECT_GE(handed_at[2] - handed_at[1], 4s) << "the /update waited for the expert to take the /open out";
  EXPECT_EQ(content_of_file(fs::path(mark_path(database(), 1))), mark_text({channel_chat, nth(1)})) << "edits move no mark";
}

// Edits made while the reader was stopped come, after the start, as the same updates (TDLib's
// catch-up of the channel), and are followed by the posts kept from the run before. A kill just
// after an edit's write: the next start, given the same edit again, writes nothing more.
TEST_F(ExpertHandoff, AnEditAfterAStartIsFollowedAndAKillRepeatsNone) {
  edits = 3600s;
  wall_clock = [] { return dated(1) + 10; };
  td.on_idle = [this] { fs::remove(signal_file()); };  // an expert that takes each at once
  at_start = [this] {
    td.update(td.history.deliver(FakeTdlib::message(channel_chat, nth(1), dated(1), FakeTdlib::text("EURUSD | SELL LIMIT @ 1.09\nSL 1.10\nTP 1.08"))));
  };
  run(1);
  EXPECT_THAT(sent_lines(), ElementsAreArray({"/open EURUSD,SELL,1.09,1.10,1.08,-1,-1," + std::to_string(dated(1))}));
  const std::string moved = "EURUSD | SELL LIMIT @ 1.09\nSL 1.10\nTP 1.07";
  at_start = [&] {
    for (json& update : edit_updates(1, moved, dated(1) + 300)) td.update(update);
  };
  kill_after = moved;
  run(1);
  EXPECT_THAT(sent_lines(), ElementsAreArray({"/update EURUSD,TP,1.07," + std::to_string(dated(1))}));
  kill_after.clear();
  run(1);
  EXPECT_EQ(out.str(), "") << "the same edit again writes nothing";
}

// Unset, an edit is no business of the reader's: nothing is handed over for it.
TEST_F(ExpertHandoff, UnsetEditsAreIgnored) {
  at_start = [this] {
    td.update(td.history.deliver(FakeTdlib::message(channel_chat, nth(1), dated(1), FakeTdlib::text("EURUSD | SELL LIMIT 1.09"))));
    for (json& update : edit_updates(1, "EURUSD | SELL LIMIT @ 1.09", dated(1) + 60)) td.update(update);
  };
  run(1);
  EXPECT_EQ(handed_at.size(), 1u);
  EXPECT_TRUE(sent_lines().empty());
}

}  // namespace
