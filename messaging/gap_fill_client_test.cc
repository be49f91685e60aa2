// The kept marks and the gap fill in the whole client, end to end through the TDLib stand-in: the
// event sequences of a long absence, a stop, a kill and an upgrade, as TDLib plays them.
#include "messaging/tdlib_client.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "messaging/kept_marks.h"
#include "testing/fake_tdlib.h"
#include "testing/scripted_login.h"
#include "testing/test_folder.h"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

constexpr std::int64_t channel_id = 1385294675;
constexpr std::int64_t channel_chat = -1001385294675;
constexpr std::int64_t group_id = 4242;
constexpr std::int64_t group_chat = -4242;
constexpr std::int64_t supergroup_id = 1500000001;
constexpr std::int64_t supergroup_chat = -1001500000001;
constexpr std::int64_t wall_time = 1700100000;

// TDLib numbers a chat's server messages 2^20 apart.
constexpr std::int64_t nth(std::int64_t n) { return n << 20; }
// Message n of a chat was posted n minutes after the first.
constexpr std::int64_t dated(std::int64_t n) { return 1700000000 + 60 * n; }

std::string text_in(std::int64_t chat, std::int64_t n) {
  return (chat == channel_chat ? "post " : chat == group_chat ? "group " : "super ") + std::to_string(n);
}

// Message n of a chat, "post 12" ("group 12", "super 12"), or, answering message `answers`, "close 12".
json message(std::int64_t chat, std::int64_t n, std::int64_t answers = 0) {
  if (answers == 0) return FakeTdlib::message(chat, nth(n), dated(n), FakeTdlib::text(text_in(chat, n)));
  return FakeTdlib::message(chat, nth(n), dated(n), FakeTdlib::text("close " + std::to_string(n)),
                            FakeTdlib::reply_to(chat, nth(answers)));
}
json post(std::int64_t n, std::int64_t answers = 0) { return message(channel_chat, n, answers); }

// A basic group's upgrade as its two service messages: the old group's last, the supergroup's first.
json upgrade_to(std::int64_t n) {
  return FakeTdlib::message(group_chat, nth(n), dated(n), {{"@type", "messageChatUpgradeTo"}, {"supergroup_id", supergroup_id}});
}
json upgrade_from(std::int64_t n) {
  return FakeTdlib::message(supergroup_chat, nth(n), dated(n),
                            {{"@type", "messageChatUpgradeFrom"}, {"title", "Gold group"}, {"basic_group_id", group_id}});
}

// What the handler notes of the messages first to last of a chat ("close N <- ..." is a reply).
std::vector<std::string> noted(std::int64_t chat, std::int64_t first, std::int64_t last) {
  std::vector<std::string> texts;
  for (std::int64_t n = first; n <= last; ++n) texts.push_back(text_in(chat, n));
  return texts;
}
std::string reply_noted(std::int64_t n, std::int64_t answers) {
  return "close " + std::to_string(n) + " <- post " + std::to_string(answers) + "@" + std::to_string(dated(answers));
}

std::vector<std::string> joined(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::vector<std::string> starting_with(const std::vector<std::string>& texts, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& text : texts)
    if (text.rfind(prefix, 0) == 0) found.push_back(text);
  return found;
}

class GapFillClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each handled message's mark is flushed to the disk: on a RAM disk that takes microseconds,
    // not milliseconds, and these tests hand over hundreds.
    const std::filesystem::path ram_disk = "/dev/shm";
    directory_ = std::filesystem::is_directory(ram_disk) ? fresh_test_folder("gap_fill_client_test", ram_disk)
                                                         : fresh_test_folder("gap_fill_client_test");
    announced = {FakeTdlib::supergroup(channel_id), FakeTdlib::new_chat(channel_chat, FakeTdlib::channel_type(channel_id), "Kestrave VIP")};
    // TDLib's side of a session with a kept login: at each start of an instance, the watched
    // chats, the link, then what `at_start` plays.
    td.on["getOption"] = [this](const json&) {
      td.update(FakeTdlib::authorization("authorizationStateReady"));
      for (const json& update : announced) td.update(update);
      td.update(FakeTdlib::connection("connectionStateReady"));
      if (at_start) at_start();
    };
    td.on["loadChats"] = [this](const json& request) { td.answer_error(request, 404, "Not Found"); };
    td.on["openChat"] = [this](const json& request) { td.answer_ok(request); };
    td.on["close"] = [this](const json&) { td.update(FakeTdlib::authorization("authorizationStateClosed")); };
    td.on["getRepliedMessage"] = [this](const json& request) { td.answer(request, td.history.replied(request)); };
  }

  void TearDown() override {
    client.reset();
    std::filesystem::remove_all(directory_);
  }

  std::string database() const { return (directory_ / "Telegram").string(); }
  std::string mark_file(std::size_t slot = 1) const { return mark_path(database(), slot); }

  // The mark a run before this one left: message n of the chat handled.
  void keep_mark(std::int64_t chat, std::int64_t n) {
    std::filesystem::create_directories(database());
    std::ofstream(mark_file(), std::ios::binary) << mark_text({chat, nth(n)});
  }

  // A client in the folder, as the reader opens it; it stops once the message `until` was
  // handled and TDLib has nothing more to hand out (or after hours of the stand-in's clock).
  void open(std::vector<std::int64_t> watched = {channel_id}) {
    TdlibSettings settings;
    settings.database_directory = database();
    settings.api_id = 94575;
    settings.api_hash = "0123456789abcdef0123456789abcdef";
    Slots slots;
    for (const std::int64_t id : watched) slots.add({id, "", ""});
    settings.watched = SlotChats(slots);
    td.clocks.stop_from = [this] {
      const bool done = !until.empty() && td.idle() && std::find(handled.begin(), handled.end(), until) != handled.end();
      return stop || done || td.clocks.steady - FakeTdlib::Clock::time_point{} > 5h ? 15 : 0;
    };
    td.clocks.wall = wall_time;
    settings.late_after = late_after;
    client = open_tdlib_client(std::move(settings), td.clocks, login, err, td.json_interface());
    client->register_message_handler([this](const IncomingMessage& message) { note(message); });
  }

  // One run of the reader until `last` was handled, then its close (a stop).
  void run(const std::string& last, std::vector<std::int64_t> watched = {channel_id}) {
    stop = false;
    until = last;
    open(std::move(watched));
    client->start("+1");
    client->run_until_disconnected();
    client->close();
  }

  // The run goes on after the link came back, as supervision does: a start, then the run.
  void reconnect(const std::string& last) {
    until = last;
    client->start("+1");
    client->run_until_disconnected();
    client->close();
  }

  // The handler: "TEXT", or for a reply "TEXT <- POST@DATE" (or "TEXT <- failed").
  void note(const IncomingMessage& message) {
    std::string line = message.text;
    if (message.fetch_replied) {
      try {
        const std::optional<IncomingMessage> replied = message.fetch_replied();
        if (replied) line += " <- " + replied->text + "@" + std::to_string(replied->date);
      } catch (const ClientError&) {
        line += " <- failed";
      }
    }
    const bool killed = !kill_at.empty() && message.text == kill_at;
    if (killed && !kill_after_write) throw Killed{};
    handled.push_back(line);
    if (killed) throw Killed{};
    if (after) after(message);
  }

  // The pages of the history asked of `chat`: each request's from_message_id.
  std::vector<std::int64_t> pages_of(std::int64_t chat) const {
    std::vector<std::int64_t> froms;
    for (const json& request : td.requests("getChatHistory"))
      if (request["chat_id"] == chat) froms.push_back(request["from_message_id"]);
    return froms;
  }

  // The updates of a channel difference too long, as TDLib sends them: the chat's last message
  // unknown, the newest message alone, the last message known again. Nothing of the gap.
  void difference_too_long(std::int64_t chat, std::int64_t newest) {
    td.update(FakeTdlib::chat_last_message(chat));
    td.update(td.history.deliver(message(chat, newest)));
    td.update(FakeTdlib::chat_last_message(chat, message(chat, newest)));
  }

  struct Killed {};

  FakeTdlib td;
  ScriptedLogin login;
  std::ostringstream err;
  std::unique_ptr<TelegramClient> client;
  std::vector<json> announced;
  std::function<void()> at_start;
  std::function<void(const IncomingMessage&)> after;  // after each handling
  std::string until;
  std::string kill_at;  // the message whose handling the reader is killed in
  bool kill_after_write = true;
  bool stop = false;
  std::chrono::seconds late_after{24h * 3650};
  std::vector<std::string> handled;

 private:
  std::filesystem::path directory_;
};

// The link down while more than 100 posts come, then back: TDLib hands over the newest post
// alone (channelDifferenceTooLong). The reader holds it (and the live post after it), pages the
// history from its mark, and hands over the whole gap and then the newest, in order, once, with
// the late warning of each and the reply's fetch of its post in the gap. The link comes back
// either through a reconnection (a start) or while a reply's fetch waits; a link lost again
// before the fill could run leaves the newest waiting for the next start.
TEST_F(GapFillClientTest, AGapOfMoreThanAHundredPostsIsFilledInOrderBeforeTheNewest) {
  struct Case {
    const char* name;
    bool during_the_fetch;
    bool lost_again;
    std::size_t starts;
  };
  for (const Case& c : {Case{"through a reconnection", false, false, 2}, Case{"while a reply's fetch waits", true, false, 1},
                        Case{"the link lost again before the fill", false, true, 3}}) {
    SCOPED_TRACE(c.name);
    TearDown();
    td = FakeTdlib();
    handled.clear();
    err.str("");
    SetUp();
    late_after = 60s;
    // While away: posts 5 to 152, a reply among them to a post among them.
    const auto away = [this] {
      td.update(FakeTdlib::connection("connectionStateConnecting"));
      for (std::int64_t n = 5; n <= 152; ++n) td.history.add(n == 60 ? post(60, 50) : post(n));
    };
    const auto back = [this] {
      td.update(FakeTdlib::connection("connectionStateUpdating"));
      difference_too_long(channel_chat, 153);
      td.update(FakeTdlib::connection("connectionStateReady"));
      td.update(td.history.deliver(post(154)));
    };
    td.on["getRepliedMessage"] = [&](const json& request) {
      td.answer(request, td.history.replied(request));
      if (c.during_the_fetch && request["message_id"] == nth(4)) {
        // The answer waits in the inbox while the link goes and comes back.
        json answer = td.inbox.back();
        td.inbox.pop_back();
        away();
        back();
        td.inbox.push_back(answer);
      }
    };
    open();
    client->start("+1");
    for (std::int64_t n = 1; n <= 3; ++n) td.update(td.history.deliver(post(n)));
    td.update(td.history.deliver(post(4, 2)));
    if (!c.during_the_fetch) {
      after = [&](const IncomingMessage& message) {
        if (message.id == nth(4)) away();
      };
      EXPECT_THROW(client->run_until_disconnected(), ClientError) << "the link was lost";
      after = nullptr;
      back();
      if (c.lost_again) {
        td.on["openChat"] = [this](const json& request) {
          if (td.requests("openChat").size() == 2) td.update(FakeTdlib::connection("connectionStateConnecting"));
          td.answer_ok(request);
        };
        client->start("+1");
        EXPECT_THROW(client->run_until_disconnected(), ClientError);
        EXPECT_EQ(handled.size(), 4u) << "the newest waits for the gap";
        td.update(FakeTdlib::connection("connectionStateReady"));
      }
      reconnect("post 154");
    } else {
      until = "post 154";
      client->run_until_disconnected();
      client->close();
    }

    std::vector<std::string> expected = joined({noted(channel_chat, 1, 3), {reply_noted(4, 2)}, noted(channel_chat, 5, 154)});
    expected[59] = reply_noted(60, 50);
    EXPECT_THAT(handled, ElementsAreArray(expected));
    EXPECT_THAT(pages_of(channel_chat), ElementsAreArray({std::int64_t{0}, nth(55)})) << "from the newest, then the oldest received";
    for (const json& page : td.requests("getChatHistory"))
      EXPECT_EQ(page, (json{{"@type", "getChatHistory"}, {"chat_id", channel_chat}, {"from_message_id", page["from_message_id"]},
                            {"offset", 0}, {"limit", 100}, {"only_local", false}, {"@extra", page["@extra"]}, {"@client_id", 1}}));
    EXPECT_EQ(td.requests("openChat").size(), c.starts) << "opened at each start";
    std::string warnings;
    for (std::int64_t n = 1; n <= 154; ++n)
      warnings += "WARNING:messaging:message dated " + std::to_string(dated(n)) + " handed over " +
                  std::to_string(wall_time - dated(n)) + " seconds after it was posted\n";
    EXPECT_EQ(err.str(), warnings) << "each handed over once, in order, with its warning";
    EXPECT_EQ(content_of(mark_file()), mark_text({channel_chat, nth(154)}));
  }
}

// A run handles some posts and is stopped: the reply under way when the grace ends, and the post
// after it, are named and left; more than 100 posts come while it is stopped. The next run in the
// same folder handles exactly the ones the first had not.
TEST_F(GapFillClientTest, AcrossAStopTheNextRunHandlesExactlyWhatTheLastHadNot) {
  td.on["getRepliedMessage"] = [this](const json& request) {
    td.answer(request, td.history.replied(request));
    if (td.instances == 1) {  // the first run's answer comes after the grace
      td.later(td.inbox.back(), 10s);
      td.inbox.pop_back();
    }
  };
  after = [this](const IncomingMessage& message) {
    if (message.text == "post 3") stop = true;
  };
  open();
  client->start("+1");
  for (std::int64_t n = 1; n <= 3; ++n) td.update(td.history.deliver(post(n)));
  td.update(td.history.deliver(post(4, 1)));
  td.update(td.history.deliver(post(5)));
  client->run_until_disconnected();
  client->close();
  EXPECT_THAT(handled, ElementsAreArray({"post 1", "post 2", "post 3"})) << "the reply is not handed over";
  EXPECT_EQ(err.str(), "ERROR:messaging:message dated " + std::to_string(dated(4)) +
                           " not handled before the stop; it is handled at the next start\n"
                           "ERROR:messaging:message dated " + std::to_string(dated(5)) +
                           " not handled before the stop; it is handled at the next start\n");

  for (std::int64_t n = 6; n <= 130; ++n) td.history.add(post(n));
  at_start = [this] { difference_too_long(channel_chat, 131); };
  handled.clear();
  err.str("");
  after = nullptr;
  run("post 131");

  EXPECT_THAT(handled, ElementsAreArray(joined({{reply_noted(4, 1)}, noted(channel_chat, 5, 131)})));
  EXPECT_EQ(err.str(), "");
}

// A stop before the slot's first message was handled: the slot had no mark, and gets one just
// below the first message left, so that the next run handles them (and nothing older).
TEST_F(GapFillClientTest, AStopBeforeTheSlotsFirstMarkLeavesAMarkBelowWhatItCouldNotHandle) {
  td.history.add(post(1));
  td.on["getRepliedMessage"] = [this](const json& request) {
    td.answer(request, td.history.replied(request));
    if (td.instances == 1) {
      td.later(td.inbox.back(), 10s);
      td.inbox.pop_back();
    }
  };
  open();
  client->start("+1");
  td.update(td.history.deliver(post(2, 1)));
  td.update(td.history.deliver(post(3)));
  stop = true;
  client->run_until_disconnected();
  client->close();
  EXPECT_TRUE(handled.empty()) << "the reply is not handed over";
  EXPECT_EQ(content_of(mark_file()), mark_text({channel_chat, nth(2) - 1}));
  EXPECT_THAT(err.str(), HasSubstr("message dated " + std::to_string(dated(3)) + " not handled before the stop"));

  for (std::int64_t n = 4; n <= 120; ++n) td.history.add(post(n));
  handled.clear();
  run("post 120");

  EXPECT_THAT(handled, ElementsAreArray(joined({{reply_noted(2, 1)}, noted(channel_chat, 3, 120)})));
}

// A stop while the fill pages: the post it held back is left for the next run, which fills again.
TEST_F(GapFillClientTest, AStopWhileTheFillPagesLeavesTheGapToTheNextRun) {
  keep_mark(channel_chat, 3);
  for (std::int64_t n = 1; n <= 250; ++n) td.history.add(post(n));
  at_start = [this] { difference_too_long(channel_chat, 251); };
  td.on["getChatHistory"] = [this](const json& request) {
    td.answer(request, td.history.history(request));
    if (pages_of(channel_chat).size() == 2 && td.instances == 1) stop = true;
  };
  open();
  client->start("+1");
  client->run_until_disconnected();
  client->close();
  EXPECT_TRUE(handled.empty());
  EXPECT_EQ(err.str(), "ERROR:messaging:message dated " + std::to_string(dated(251)) +
                           " not handled before the stop; it is handled at the next start\n");
  EXPECT_EQ(content_of(mark_file()), mark_text({channel_chat, nth(3)}));

  at_start = nullptr;
  run("post 251");
  EXPECT_THAT(handled, ElementsAreArray(noted(channel_chat, 4, 251)));
}

// A kill while posts arrive: the client dropped without its close, in the middle of a handling,
// and a new one started in the same folder. TDLib does not hand over again what it had handed
// over; the fill does. Every post is handled once over both runs, but the one whose command was
// written when the kill came, before its mark.
TEST_F(GapFillClientTest, AfterAKillEveryPostIsHandledOnceButTheOneAtTheKill) {
  struct Case {
    const char* name;
    bool after_the_write;  // the kill came between the command's write and the mark's
    std::vector<std::string> handled;
  };
  const std::vector<Case> cases = {
      {"between a command and its mark", true, joined({noted(channel_chat, 1, 6), noted(channel_chat, 6, 12)})},
      {"before a command", false, joined({noted(channel_chat, 1, 5), noted(channel_chat, 6, 12)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    td = FakeTdlib();
    handled.clear();
    SetUp();
    at_start = nullptr;
    kill_at = "post 6";
    kill_after_write = c.after_the_write;
    open();
    client->start("+1");
    for (std::int64_t n = 1; n <= 10; ++n) td.update(td.history.deliver(post(n)));
    EXPECT_THROW(client->run_until_disconnected(), Killed);
    client.reset();

    kill_at.clear();
    td.history.add(post(11));
    at_start = [this] { td.update(td.history.deliver(post(12))); };  // TDLib's own catch-up
    run("post 12");

    EXPECT_THAT(handled, ElementsAreArray(c.handled));
  }
}

// The first start of a slot (a new session, or this version over an old one): the channel's
// long history is never acted on, nor what a channel difference too long skipped; TDLib's short
// catch-up and the next live post are, and the first one handled sets the mark.
TEST_F(GapFillClientTest, ASlotWithoutAMarkGetsNoFillAndItsFirstHandledMessageSetsIt) {
  for (std::int64_t n = 1; n <= 500; ++n) td.history.add(post(n));
  at_start = [this] {
    difference_too_long(channel_chat, 501);
    td.update(td.history.deliver(post(502)));
  };
  open();
  client->start("+1");
  td.update(td.history.deliver(post(503)));
  until = "post 503";
  client->run_until_disconnected();
  client->close();
  EXPECT_THAT(handled, ElementsAreArray(noted(channel_chat, 501, 503)));
  EXPECT_TRUE(td.requests("getChatHistory").empty());
  EXPECT_EQ(content_of(mark_file()), mark_text({channel_chat, nth(503)}));

  // From then on the slot has a mark: the next run fills from it.
  td.history.add(post(504));
  at_start = nullptr;
  handled.clear();
  run("post 504");
  EXPECT_THAT(handled, ElementsAreArray({"post 504"}));
  EXPECT_EQ(err.str(), "");
}

// The operator gave slot 1 another channel while the reader was stopped: the mark names the
// former one. The slot starts as at a first start: one line says that its channel changed, none
// of the new channel's history is asked for or replayed, and the first message handled there
// keeps the new mark, from which the next start fills as usual.
TEST_F(GapFillClientTest, ASlotWhoseChannelChangedStartsAfreshWithOneLine) {
  keep_mark(channel_chat, 40);
  announced = {FakeTdlib::supergroup(supergroup_id), FakeTdlib::new_chat(supergroup_chat, FakeTdlib::channel_type(supergroup_id), "Gold Room")};
  for (std::int64_t n = 1; n <= 30; ++n) td.history.add(message(supergroup_chat, n));
  at_start = [this] { td.update(td.history.deliver(message(supergroup_chat, 31))); };
  run("super 31", {supergroup_id});
  EXPECT_THAT(handled, ElementsAreArray({"super 31"}));
  EXPECT_TRUE(td.requests("getChatHistory").empty());
  EXPECT_EQ(err.str(),
            "WARNING:messaging:slot 1's channel changed from 1385294675 to Gold Room (1500000001) since the last run; the slot "
            "starts afresh, as at a first start: nothing posted before now is replayed\n");
  EXPECT_EQ(content_of(mark_file()), mark_text({supergroup_chat, nth(31)}));

  // The next start fills from the new mark, and says nothing more of the change.
  td.history.add(message(supergroup_chat, 32));
  at_start = nullptr;
  handled.clear();
  err.str("");
  run("super 32", {supergroup_id});
  EXPECT_THAT(handled, ElementsAreArray({"super 32"}));
  EXPECT_EQ(err.str(), "");
}

// How the history comes back, each time after a mark of an earlier run and with the newest post
// handed over alone at the start.
TEST_F(GapFillClientTest, TheFillPagesTheHistoryUntilTheMarkOrTheChatsStart) {
  struct Case {
    const char* name;
    std::function<void(FakeHistory&)> history;  // what the chat holds before the newest
    std::int64_t newest;
    std::int64_t mark;
    std::vector<std::int64_t> pages;
    std::vector<std::string> handled;
  };
  const std::vector<Case> cases = {
      {"the mark's message deleted while the reader was stopped",
       [](FakeHistory& history) {
         for (std::int64_t n = 1; n <= 19; ++n) history.add(post(n));
         history.remove(channel_chat, nth(5));
         history.remove(channel_chat, nth(4));
       },
       20, 5, {0}, noted(channel_chat, 6, 20)},
      {"only the locally known messages first, then the rest",
       [](FakeHistory& history) {
         history.local_first = true;
         for (std::int64_t n = 1; n <= 149; ++n) history.add(post(n));
         for (std::int64_t n = 147; n <= 149; ++n) history.deliver(post(n));
       },
       150, 3, {0, nth(147), nth(47)}, noted(channel_chat, 4, 150)},
      {"an empty page before the mark: the chat's start",
       [](FakeHistory& history) {
         for (std::int64_t n = 12; n <= 19; ++n) history.add(post(n));
       },
       20, 10, {0, nth(12)}, noted(channel_chat, 12, 20)},
      {"nothing since the mark but the newest", [](FakeHistory& history) { history.add(post(19)); }, 20, 19, {0},
       {"post 20"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    td = FakeTdlib();
    handled.clear();
    SetUp();
    keep_mark(channel_chat, c.mark);
    c.history(td.history);
    at_start = [this, &c] { difference_too_long(channel_chat, c.newest); };
    run(text_in(channel_chat, c.newest));
    EXPECT_THAT(handled, ElementsAreArray(c.handled));
    EXPECT_THAT(pages_of(channel_chat), ElementsAreArray(c.pages));
    EXPECT_EQ(err.str(), "");
  }
}

// Live posts while the fill pages wait behind it: one that came before the first page is in it
// too (and handled once), one that came after the pages passed it follows the gap.
TEST_F(GapFillClientTest, LivePostsDuringTheFillWaitAndAreHandledOnce) {
  keep_mark(channel_chat, 3);
  for (std::int64_t n = 1; n <= 250; ++n) td.history.add(post(n));
  at_start = [this] { difference_too_long(channel_chat, 251); };
  std::vector<std::size_t> pages_seen;  // the pages asked when each message was handled
  td.on["getChatHistory"] = [&](const json& request) {
    const std::size_t page = pages_of(channel_chat).size();
    if (page == 1) td.update(td.history.deliver(post(252)));
    td.answer(request, td.history.history(request));
    if (page == 2) td.update(td.history.deliver(post(253)));
  };
  after = [&](const IncomingMessage&) { pages_seen.push_back(pages_of(channel_chat).size()); };
  run("post 253");
  EXPECT_THAT(handled, ElementsAreArray(noted(channel_chat, 4, 253)));
  EXPECT_THAT(pages_of(channel_chat), ElementsAreArray({std::int64_t{0}, nth(153), nth(53)}));
  EXPECT_TRUE(std::all_of(pages_seen.begin(), pages_seen.end(), [](std::size_t pages) { return pages == 3; }))
      << "nothing is handed over while the fill pages";
}

// Two slots, a channel and a basic group, each with a gap after an outage: the channel's comes
// with a channel difference too long, the group's with nothing at all (the account-wide
// difference too long); the fill after the reconnection covers both.
TEST_F(GapFillClientTest, EachSlotsGapIsFilledTheGroupsToo) {
  announced.push_back(FakeTdlib::basic_group(group_id));
  announced.push_back(FakeTdlib::new_chat(group_chat, {{"@type", "chatTypeBasicGroup"}, {"basic_group_id", group_id}}, "Gold group"));
  open({channel_id, group_id});
  client->start("+1");
  for (std::int64_t n = 1; n <= 3; ++n) td.update(td.history.deliver(post(n)));
  for (std::int64_t n = 1; n <= 2; ++n) td.update(td.history.deliver(message(group_chat, n)));
  td.update(FakeTdlib::connection("connectionStateConnecting"));
  EXPECT_THROW(client->run_until_disconnected(), ClientError);
  for (std::int64_t n = 4; n <= 120; ++n) td.history.add(post(n));
  for (std::int64_t n = 3; n <= 130; ++n) td.history.add(message(group_chat, n));
  td.update(FakeTdlib::connection("connectionStateUpdating"));
  difference_too_long(channel_chat, 121);
  td.update(FakeTdlib::connection("connectionStateReady"));
  td.update(td.history.deliver(post(122)));
  reconnect("post 122");

  EXPECT_THAT(starting_with(handled, "post "), ElementsAreArray(noted(channel_chat, 1, 122)));
  EXPECT_THAT(starting_with(handled, "group "), ElementsAreArray(noted(group_chat, 1, 130)));
  EXPECT_EQ(handled.size(), 122u + 130u);
  EXPECT_THAT(pages_of(group_chat), ElementsAreArray({std::int64_t{0}, nth(31)}));
  EXPECT_EQ(content_of(mark_file(2)), mark_text({group_chat, nth(130)}));
}

// A watched basic group upgraded while the reader runs: the mark moves to the supergroup at its
// first message, and the next run fills the supergroup from there. Upgraded while the reader is
// stopped: the group is filled from its mark to its end, then the supergroup from its start.
TEST_F(GapFillClientTest, AnUpgradeMovesTheMarkToTheSupergroup) {
  const std::vector<json> group = {FakeTdlib::basic_group(group_id),
                                   FakeTdlib::new_chat(group_chat, {{"@type", "chatTypeBasicGroup"}, {"basic_group_id", group_id}}, "Gold group")};
  const json banned = {{"@type", "chatMemberStatusBanned"}, {"banned_until_date", 0}};
  const std::vector<json> upgraded = {
      FakeTdlib::supergroup(supergroup_id, FakeTdlib::member(), false),
      FakeTdlib::new_chat(supergroup_chat, {{"@type", "chatTypeSupergroup"}, {"supergroup_id", supergroup_id}, {"is_channel", false}},
                          "Gold group"),
      FakeTdlib::basic_group(group_id, banned, false, supergroup_id)};
  struct Case {
    const char* name;
    bool while_running;
  };
  for (const Case& c : {Case{"while running", true}, Case{"while stopped", false}}) {
    SCOPED_TRACE(c.name);
    TearDown();
    td = FakeTdlib();
    handled.clear();
    err.str("");
    SetUp();
    announced = group;
    std::vector<std::string> marks;  // the mark's file as each handling found it
    after = [&](const IncomingMessage&) { marks.push_back(content_of(mark_file())); };
    open({group_id});
    client->start("+1");
    for (std::int64_t n = 1; n <= 2; ++n) td.update(td.history.deliver(message(group_chat, n)));
    if (c.while_running) {
      for (const json& update : upgraded) td.update(update);
      td.update(td.history.deliver(upgrade_to(3)));
      td.update(td.history.deliver(upgrade_from(1)));
      td.update(td.history.deliver(message(supergroup_chat, 2)));
    }
    until = c.while_running ? "super 2" : "group 2";
    client->run_until_disconnected();
    client->close();

    if (!c.while_running) {
      td.history.add(message(group_chat, 3));
      td.history.add(upgrade_to(4));
      td.history.add(upgrade_from(1));
      td.history.add(message(supergroup_chat, 2));
    }
    td.history.add(message(supergroup_chat, 3));
    announced = group;
    announced.insert(announced.end(), upgraded.begin(), upgraded.end());
    run("super 3", {group_id});

    if (c.while_running) {
      EXPECT_THAT(handled, ElementsAreArray({"group 1", "group 2", "", "", "super 2", "super 3"}));
      EXPECT_EQ(marks[4], mark_text({supergroup_chat, nth(1)})) << "moved at the supergroup's first message";
      EXPECT_THAT(pages_of(supergroup_chat), ElementsAreArray({std::int64_t{0}}));
      EXPECT_TRUE(pages_of(group_chat).empty());
    } else {
      EXPECT_THAT(handled, ElementsAreArray({"group 1", "group 2", "group 3", "", "", "super 2", "super 3"}));
      EXPECT_EQ(marks[4], mark_text({group_chat, nth(4)})) << "the group filled to its end";
      EXPECT_EQ(marks[5], mark_text({supergroup_chat, nth(1)}));
      EXPECT_THAT(pages_of(group_chat), ElementsAreArray({std::int64_t{0}}));
      EXPECT_THAT(pages_of(supergroup_chat), ElementsAreArray({std::int64_t{0}, nth(1)})) << "from its start";
    }
    EXPECT_EQ(content_of(mark_file()), mark_text({supergroup_chat, nth(3)}));
    EXPECT_THAT(err.str(), HasSubstr("the basic group 4242 of slot 1 became the supergroup 1500000001"));
    EXPECT_THAT(err.str(), ::testing::Not(HasSubstr("ERROR")));
  }
}

// A history that TDLib refuses is named once, and the post it held back goes on; a fill that
// gets no answer is the run's failure, and the next start fills again.
TEST_F(GapFillClientTest, AFillThatFailsIsNamedOrLeftToTheNextStart) {
  keep_mark(channel_chat, 3);
  for (std::int64_t n = 1; n <= 20; ++n) td.history.add(post(n));
  at_start = [this] { difference_too_long(channel_chat, 21); };
  td.on["getChatHistory"] = [this](const json& request) { td.answer_error(request, 400, "CHANNEL_PRIVATE"); };
  run("post 21");
  EXPECT_THAT(handled, ElementsAreArray({"post 21"}));
  EXPECT_EQ(err.str(),
            "ERROR:messaging:messages of slot 1's channel Kestrave VIP (1385294675) posted since the last one handled may be "
            "missing: the history of chat -1001385294675 could not be read: 400 CHANNEL_PRIVATE\n");

  // Flood control first, then the link lost while a page is asked: after 30 s the run fails.
  keep_mark(channel_chat, 3);
  handled.clear();
  err.str("");
  int asked = 0;
  td.on["getChatHistory"] = [&](const json& request) {
    if (++asked == 1) return td.answer_error(request, 429, "Too Many Requests: retry after 20");
    if (asked == 2) return td.update(FakeTdlib::connection("connectionStateConnecting"));
    td.answer(request, td.history.history(request));
  };
  open();
  client->start("+1");
  const auto began = td.clocks.steady;
  try {
    client->run_until_disconnected();
    ADD_FAILURE() << "the run returned";
  } catch (const ClientError& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::timeout);
    EXPECT_STREQ(failure.what(), "no answer from Telegram within 30 seconds to the history of a watched chat (connecting)");
  }
  EXPECT_GE(td.clocks.steady - began, 50s);
  EXPECT_TRUE(handled.empty()) << "the post waits for the gap";
  td.update(FakeTdlib::connection("connectionStateReady"));
  reconnect("post 21");
  EXPECT_THAT(handled, ElementsAreArray(noted(channel_chat, 4, 21)));
  EXPECT_EQ(err.str(), "");
}

// A mark that cannot be written is named once, not once a message, until a write succeeds again.
TEST_F(GapFillClientTest, AMarkThatCannotBeWrittenIsNamedOnceUntilItCanBeAgain) {
  const std::string obstacle = mark_file() + ".new";  // the file the write begins with
  std::filesystem::create_directories(obstacle);
  after = [&](const IncomingMessage& message) {
    if (message.text == "post 3") std::filesystem::remove_all(obstacle);
    if (message.text == "post 4") std::filesystem::create_directories(obstacle);
  };
  open();
  client->start("+1");
  for (std::int64_t n = 1; n <= 5; ++n) td.update(td.history.deliver(post(n)));
  until = "post 5";
  client->run_until_disconnected();
  client->close();
  std::filesystem::remove_all(obstacle);

  EXPECT_THAT(handled, ElementsAreArray(noted(channel_chat, 1, 5)));
  const std::string errors = err.str();
  std::size_t lines = 0;
  for (std::size_t at = errors.find("ERROR:messaging:the mark of slot 1 could not be kept"); at != std::string::npos;
       at = errors.find("ERROR:messaging:the mark of slot 1 could not be kept", at + 1))
    ++lines;
  EXPECT_EQ(lines, 2u) << errors;
  EXPECT_THAT(errors, HasSubstr("; the reader goes on, but after a restart it would handle again what it handled since\n"));
  EXPECT_EQ(content_of(mark_file()), mark_text({channel_chat, nth(3)}));
}

}  // namespace
