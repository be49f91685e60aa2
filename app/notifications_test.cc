#include "app/notifications.h"

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/exit_status.h"
#include "testing/fake_clocks.h"
#include "testing/fake_tdlib.h"
#include "testing/scripted_login.h"
#include "testing/test_folder.h"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// The client as the notifier sees it: what it is asked to send, a link for a channel's message.
class Notified final : public TelegramClient {
 public:
  std::vector<std::string> sent;
  std::vector<std::string> last_words;

  void notify(std::string text) override { sent.push_back(std::move(text)); }
  void notify_before_end(std::string text) override { last_words.push_back(std::move(text)); }
  std::string message_link(const IncomingMessage& message) const override {
    return message.destination.kind == PeerKind::peerChannel ? "https://t.me/c/" + std::to_string(message.destination.id) + "/" +
                                                                   std::to_string(message.id >> 20)
                                                             : "";
  }
  nlohmann::json call(nlohmann::json, const std::string&) override { return {}; }
  void close() override {}
  void start(const std::string&) override {}
  void register_message_handler(MessageHandler) override {}
  bool is_connected() override { return true; }
  void run_until_disconnected() override {}
};

const Slots two_slots{{1385294675, "Kestrave VIP", "CHANNEL_01.txt"}, {4242, "Gold group", "CHANNEL_02.txt"}};

IncomingMessage message_of(std::size_t slot, std::int64_t id) {
  IncomingMessage message;
  message.slot = slot;
  message.destination = slot == 1 ? Destination{PeerKind::peerChannel, 1385294675} : Destination{PeerKind::peerChat, 4242};
  message.id = id << 20;
  message.date = 1700000000;
  return message;
}

HandlingOutcome outcome_of(std::size_t slot) {
  HandlingOutcome outcome;
  outcome.watched = true;
  outcome.slot = slot;
  return outcome;
}

struct Fixture {
  explicit Fixture(NotifyKinds kinds) : notifier(kinds, two_slots, clocks, "trading-pc") {
    clocks.stamp = "2026.12.16 09:30:00";
    notifier.send_through(client);
  }
  FakeClocks clocks;
  Notified client;
  Notifier notifier;
};

// The start, once its fills are handed over; the link down for 3 minutes, told once it is back
// and its gap is filled; a shorter one not at all. Each says the machine and the time.
TEST(Notifications, TheStartAndAnOutageOfMinutesOnceTheirGapsAreFilled) {
  Fixture f({});
  f.notifier.started();
  f.notifier.link(true);
  f.notifier.handled(message_of(1, 1), [] { HandlingOutcome o = outcome_of(1); o.written = "/close EURUSD,1"; return o; }());
  EXPECT_TRUE(f.client.sent.empty()) << "nothing before the start's fills are handed over";
  f.notifier.caught_up(12);
  f.clocks.stamp = "2026.12.16 10:00:00";
  f.notifier.link(false);
  f.clocks.steady += 180s;
  f.notifier.link(false);  // a second attempt's line keeps the first loss
  f.clocks.stamp = "2026.12.16 10:03:00";
  f.notifier.link(true);
  f.notifier.caught_up(4);
  f.notifier.link(false);
  f.clocks.steady += 90s;
  f.notifier.link(true);
  f.notifier.caught_up(0);
  EXPECT_EQ(f.client.sent,
            (std::vector<std::string>{
                "signal-reader: trading-pc, 2026.12.16 09:30:00: started, watching slot 1 Kestrave VIP (CHANNEL_01.txt), slot 2 "
                "Gold group (CHANNEL_02.txt); 12 messages filled from the history, 1 command written",
                "signal-reader: trading-pc, 2026.12.16 10:03:00: the link to Telegram was down for 3 min, from 2026.12.16 "
                "10:00:00 to 2026.12.16 10:03:00; 4 messages filled from the history, 0 commands written",
            }));
}

// Trouble: a command the expert did not take, a watched channel the account is no longer in
// (once, until it changes), an end with a failure as a last word; nothing for a stop, which
// reports no failure.
TEST(Notifications, TroubleEachAsItComes) {
  Fixture f({});
  HandlingOutcome lost = outcome_of(1);
  lost.written = "/close EURUSD,1";
  lost.lost_command = "slot 1's command \"/open EURUSD,BUY,0,0,0,-1,-1,1\" was not taken out of CHANNEL_01.txt within 30 "
                      "seconds; it is replaced by the next";
  f.notifier.handled(message_of(1, 2), lost);
  f.notifier.trouble(ClientTrouble::membership, "the account is not in slot 2's channel Gold group (4242)");
  f.notifier.trouble(ClientTrouble::membership, "the account is not in slot 2's channel Gold group (4242)");
  f.notifier.trouble(ClientTrouble::flood_wait, "the message dated 1 waits 30 seconds");
  f.notifier.trouble(ClientTrouble::membership, "");
  f.notifier.failed("cannot create signal file \"CHANNEL_01.txt\": Permission denied");
  EXPECT_EQ(f.client.sent, (std::vector<std::string>{
                               "signal-reader: trading-pc, 2026.12.16 09:30:00: trouble: " + lost.lost_command,
                               "signal-reader: trading-pc, 2026.12.16 09:30:00: trouble: the account is not in slot 2's channel "
                               "Gold group (4242)",
                           }));
  EXPECT_EQ(f.client.last_words, (std::vector<std::string>{"signal-reader: trading-pc, 2026.12.16 09:30:00: ended with a failure: "
                                                          "cannot create signal file \"CHANNEL_01.txt\": Permission denied"}));
}

// Skipped, when asked: a rule held but its parser failed, an open too old, one the lists kept
// out; never a post the trader's IGNORE_WORDS left out. Commands, when asked, with the link of
// the message that gave them, or for a basic group the chat and the time.
TEST(Notifications, SkippedAndCommandsWhenAsked) {
  Fixture f({false, false, true, true});
  HandlingOutcome unparsed = outcome_of(1);
  unparsed.rules_held = {"Received trade signal from: Kestrave VIP (Received: T)"};
  unparsed.failure = "line 1 holds \"BUY\" or \"SELL\" but no \"@\": EURUSD BUY NOW";
  HandlingOutcome old = outcome_of(1);
  old.left_out = "not written: the post is 2 h 0 min old (SIGNAL_MAX_AGE=600)";
  old.left_out_by = "SIGNAL_MAX_AGE";
  HandlingOutcome blocked = outcome_of(2);
  blocked.left_out = "not written: US30 is kept out by SYMBOLS_BLOCKED";
  blocked.left_out_by = "SYMBOLS_BLOCKED";
  HandlingOutcome ignored = outcome_of(1);
  ignored.left_out = "Post ignored from: Kestrave VIP (Received: T): it holds \"RECAP\" (IGNORE_WORDS)";
  ignored.left_out_by = "IGNORE_WORDS";
  HandlingOutcome command = outcome_of(1);
  command.written = "/open GOLD,BUY,0,0,0,-1,-1,1700000000";
  HandlingOutcome in_group = outcome_of(2);
  in_group.written = "/close XAUUSD,1700000000";
  f.notifier.handled(message_of(1, 57), unparsed);
  f.notifier.handled(message_of(1, 58), old);
  f.notifier.handled(message_of(2, 3), blocked);
  f.notifier.handled(message_of(1, 59), ignored);
  f.notifier.handled(message_of(1, 60), command);
  f.notifier.handled(message_of(2, 4), in_group);
  f.notifier.handled(IncomingMessage{}, HandlingOutcome{});  // another chat's
  const std::string at = "signal-reader: trading-pc, 2026.12.16 09:30:00: ";
  EXPECT_EQ(f.client.sent, (std::vector<std::string>{
                               at + "skipped in Kestrave VIP: a rule held but no command could be made (" + unparsed.failure +
                                   ")\nhttps://t.me/c/1385294675/57",
                               at + "skipped in Kestrave VIP: " + old.left_out + "\nhttps://t.me/c/1385294675/58",
                               at + "skipped in Gold group: " + blocked.left_out + "\nthe message of 1700000000 in Gold group",
                               at + "command for Kestrave VIP: /open GOLD,BUY,0,0,0,-1,-1,1700000000\nhttps://t.me/c/1385294675/60",
                               at + "command for Gold group: /close XAUUSD,1700000000\nthe message of 1700000000 in Gold group",
                           }));
}

// Start and trouble only, by default: no word of a command or a skipped message.
TEST(Notifications, ByDefaultNoCommandsAndNothingSkipped) {
  Fixture f({});
  HandlingOutcome command = outcome_of(1);
  command.written = "/close EURUSD,1";
  HandlingOutcome old = outcome_of(1);
  old.left_out = "not written: the post is 2 h 0 min old (SIGNAL_MAX_AGE=600)";
  old.left_out_by = "SIGNAL_MAX_AGE";
  f.notifier.handled(message_of(1, 1), command);
  f.notifier.handled(message_of(1, 2), old);
  EXPECT_TRUE(f.client.sent.empty());
}

// The reader as its main wires it, over the TDLib stand-in, notifying Saved Messages of
// everything (NOTIFY_ABOUT=start;trouble;skipped;commands). The event sequence:
//   start: Ready, my_id, unix_time, the channel (updateSupergroup, updateNewChat), the link
//     Ready; loadChats 404, openChat ok; createPrivateChat answers Saved Messages; each
//     sendMessage is answered pending, then updateMessageSendSucceeded;
//   post 2 "EURUSD BUY NOW" (no "@": its parser fails), post 3 an open two hours old
//     (SIGNAL_MAX_AGE=600 by Telegram's time), post 4 an open written;
//   the link drops (connectionStateConnecting): three attempts, each waiting 30 s for it and
//     pausing a minute, find it down; the fourth finds it Ready, and the fill brings post 5,
//     made meanwhile, from the history (post 1 is the channel's last before);
//   post 6 "boom" breaks the handling: the reader ends with a failure, whose last word is sent.
// Then a second run ended by a stop: no last word.
class LiveNotifications : public ::testing::Test {
 protected:
  static constexpr std::int64_t channel_id = 1385294675;
  static constexpr std::int64_t channel_chat = -1001385294675;
  static constexpr std::int64_t own_id = 5550001;
  static constexpr std::int64_t now = 1700010000;  // Telegram's time

  void SetUp() override {
    directory_ = fresh_test_folder("notifications_test");
    td.on["getOption"] = [this](const json&) {
      td.update(FakeTdlib::authorization("authorizationStateReady"));
      td.update({{"@type", "updateOption"}, {"name", "my_id"}, {"value", {{"@type", "optionValueInteger"}, {"value", std::to_string(own_id)}}}});
      td.update({{"@type", "updateOption"}, {"name", "unix_time"}, {"value", {{"@type", "optionValueInteger"}, {"value", std::to_string(now)}}}});
      td.update(FakeTdlib::supergroup(channel_id));
      td.update(FakeTdlib::new_chat(channel_chat, FakeTdlib::channel_type(channel_id), "Kestrave VIP"));
      td.update(FakeTdlib::connection("connectionStateReady"));
    };
    td.on["loadChats"] = [this](const json& request) { td.answer_error(request, 404, "Not Found"); };
    td.on["openChat"] = [this](const json& request) {
      td.answer_ok(request);
      if (on_open) on_open();
    };
    td.on["close"] = [this](const json&) { td.update(FakeTdlib::authorization("authorizationStateClosed")); };
    td.on["createPrivateChat"] = [this](const json& request) {
      td.answer(request, {{"@type", "chat"}, {"id", own_id}, {"type", {{"@type", "chatTypePrivate"}, {"user_id", own_id}}}, {"title", "Me"}});
    };
    td.on["sendMessage"] = [this](const json& request) {
      json message = FakeTdlib::message(own_id, ++sent_count, now, FakeTdlib::text(request["input_message_content"]["text"]["text"]));
      td.answer(request, message);
      json sent = message;
      sent["id"] = sent_count << 20;
      td.update({{"@type", "updateMessageSendSucceeded"}, {"message", sent}, {"old_message_id", sent_count}});
    };
    td.clocks.wall = now;
    td.clocks.stamp_from = [this] { return "T+" + std::to_string((td.clocks.steady - FakeTdlib::Clock::time_point{}) / 1s); };
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  json post(std::int64_t n, const std::string& text, std::int64_t date) {
    return FakeTdlib::message(channel_chat, n << 20, date, FakeTdlib::text(text));
  }

  int run() {
    const Slots slots{{channel_id, "Kestrave VIP", (directory_ / "CHANNEL_01.txt").string()}};
    Notifier notifier({true, true, true, true}, slots, td.clocks, "trading-pc");
    HandlerOutput output{out, err, slots, td.clocks};
    output.max_age = std::chrono::seconds(600);
    const EventHandler handler{output, {&notifier}};
    ClientObservers client_heard({&notifier});
    SupervisionObservers supervision_heard({&notifier});
    const SupervisionIo io{out, err, [this] { if (on_pause) on_pause(); }, td.clocks, &supervision_heard};
    TdlibSettings settings;
    settings.database_directory = (directory_ / "Telegram").string();
    settings.api_id = 1;
    settings.api_hash = "0123456789abcdef0123456789abcdef";
    settings.watched = SlotChats(slots);
    settings.notify = {true, 0};
    ScriptedLogin login;
    auto client = open_tdlib_client(settings, td.clocks, login, err, td.json_interface(), &client_heard);
    notifier.send_through(*client);
    const int status = run_reader(*client, "+1", [&handler](const IncomingMessage& message) {
      if (message.text == "boom") throw std::runtime_error("the handling broke on boom");
      handler(message);
    }, io);
    client->close();
    return status;
  }

  std::vector<std::string> notified() const {
    std::vector<std::string> texts;
    for (const json& request : td.requests("sendMessage")) {
      EXPECT_EQ(request["chat_id"], own_id);
      EXPECT_EQ(request["options"]["scheduling_state"]["@type"], "messageSchedulingStateSendAtDate");
      texts.push_back(request["input_message_content"]["text"]["text"]);
    }
    return texts;
  }

  FakeTdlib td;
  std::ostringstream out, err;
  std::function<void()> on_open, on_pause;
  std::int64_t sent_count = 0;

 private:
  std::filesystem::path directory_;
};

TEST_F(LiveNotifications, EachKindIsSentAsItHappensAndAFailuresEndHasTheLastWord) {
  int opened = 0;
  on_open = [&] {
    if (++opened > 1) return;
    td.update(FakeTdlib::new_message(post(2, "EURUSD BUY NOW", now - 10)));
    td.update(FakeTdlib::new_message(post(3, "EURUSD | BUY @ 1.1", now - 7200)));
    td.update(FakeTdlib::new_message(post(4, "XAUUSD | SELL @ 2000", now - 5)));
    td.later(FakeTdlib::connection("connectionStateConnecting"), 10s);
  };
  int pauses = 0;
  on_pause = [&] {
    td.clocks.steady += 60s;
    if (++pauses == 3) {
      td.history.add(post(5, "GBPUSD | BUY @ 1.27", now + 100));  // made while the link was down
      td.update(FakeTdlib::connection("connectionStateReady"));
      td.later(FakeTdlib::new_message(post(6, "boom", now + 200)), 10s);
    }
  };
  td.history.add(post(1, "good morning", now - 20));

  EXPECT_EQ(run(), failure_status);

  // The start and the first three come within 3 s: one message, the first in full, the rest after it.
  const std::vector<std::string> texts = notified();
  ASSERT_EQ(texts.size(), 4u) << testing::PrintToString(texts);
  EXPECT_EQ(texts[0].substr(0, texts[0].find('\n')), "signal-reader: trading-pc, T+0: started, watching Kestrave VIP (CHANNEL_01.txt); "
                                                      "0 messages filled from the history, 0 commands written");
  EXPECT_NE(texts[0].find("\n\nand 3 more:\nsignal-reader: trading-pc, T+0: skipped in Kestrave VIP: a rule held but no command "
                          "could be made (line 1 holds \"BUY\" or \"SELL\" but no \"@\": EURUSD BUY NOW)\n"
                          "https://t.me/c/1385294675/2\n"
                          "signal-reader: trading-pc, T+0: skipped in Kestrave VIP: not written: the post is 2 h 0 min old "
                          "(SIGNAL_MAX_AGE=600)\nhttps://t.me/c/1385294675/3\n"
                          "signal-reader: trading-pc, T+0: command for Kestrave VIP: /open XAUUSD,SELL,0,0,0,-1,-1," +
                          std::to_string(now - 5) + "\nhttps://t.me/c/1385294675/4"),
            std::string::npos)
      << texts[0];
  // The gap's post comes as a command; the outage is told once its gap is handled, 3 s later.
  EXPECT_NE(texts[1].find("command for Kestrave VIP: /open GBPUSD,BUY,0,0,0,-1,-1," + std::to_string(now + 100) +
                          "\nhttps://t.me/c/1385294675/5"),
            std::string::npos)
      << texts[1];
  EXPECT_EQ(texts[2], "signal-reader: trading-pc, T+280: the link to Telegram was down for 4 min, from T+10 to T+280; 1 message "
                      "filled from the history, 1 command written");
  EXPECT_EQ(texts[3], "signal-reader: trading-pc, T+290: ended with a failure: the handling broke on boom");
}

TEST_F(LiveNotifications, AStopHasNoLastWord) {
  on_open = [this] { td.clocks.stop = 15; };
  EXPECT_EQ(run(), stopped_status(15));
  for (const std::string& text : notified()) EXPECT_EQ(text.find("ended"), std::string::npos) << text;
}

}  // namespace
