// The notifications through the whole client, with the TDLib stand-in: what is sent and how
// (each event sequence is written down before its test), and that none of it is in the way.
#include "messaging/outbox.h"

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "messaging/tdlib_client.h"
#include "testing/fake_tdlib.h"
#include "testing/scripted_login.h"
#include "testing/test_folder.h"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

constexpr std::int64_t channel_id = 1385294675;
constexpr std::int64_t channel_chat = -1001385294675;
constexpr std::int64_t own_id = 5550001;  // the account's user id: its Saved Messages' chat
constexpr std::int64_t telegram_time = 1700000000;

json option(const char* name, std::int64_t value) {
  return {{"@type", "updateOption"}, {"name", name}, {"value", {{"@type", "optionValueInteger"}, {"value", std::to_string(value)}}}};
}

class OutboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = fresh_test_folder("outbox_test");
    // TDLib's side of a logged-in session that knows the account's id and Telegram's time:
    //   updateAuthorizationState Ready, updateOption my_id, updateOption unix_time,
    //   updateSupergroup + updateNewChat of the channel, updateConnectionState Ready;
    //   loadChats 404, openChat ok; createPrivateChat(my_id) answers the chat of Saved Messages.
    td.on["getOption"] = [this](const json&) {
      td.update(FakeTdlib::authorization("authorizationStateReady"));
      td.update(option("my_id", own_id));
      td.update(option("unix_time", telegram_time));
      td.update(FakeTdlib::supergroup(channel_id));
      td.update(FakeTdlib::new_chat(channel_chat, FakeTdlib::channel_type(channel_id), "Kestrave VIP"));
      td.update(FakeTdlib::connection("connectionStateReady"));
    };
    td.on["loadChats"] = [this](const json& request) { td.answer_error(request, 404, "Not Found"); };
    td.on["openChat"] = [this](const json& request) { td.answer_ok(request); };
    td.on["close"] = [this](const json&) { td.update(FakeTdlib::authorization("authorizationStateClosed")); };
    td.on["createPrivateChat"] = [this](const json& request) {
      td.answer(request, {{"@type", "chat"}, {"id", request["user_id"]}, {"type", {{"@type", "chatTypePrivate"}, {"user_id", own_id}}},
                          {"title", "Me"}});
    };
    // A sendMessage is answered by the message being sent (sending_state pending, a temporary
    // id), then its outcome comes as an update: updateMessageSendSucceeded by default.
    td.on["sendMessage"] = [this](const json& request) {
      const std::int64_t temporary = ++sent_count;
      json message = FakeTdlib::message(request["chat_id"], temporary, telegram_time,
                                        FakeTdlib::text(request["input_message_content"]["text"]["text"]));
      message["sending_state"] = {{"@type", "messageSendingStatePending"}, {"sending_id", 0}};
      td.answer(request, message);
      if (outcome) return outcome(temporary, message);
      json sent = message;
      sent["id"] = temporary << 20;
      sent["sending_state"] = nullptr;
      td.update({{"@type", "updateMessageSendSucceeded"}, {"message", sent}, {"old_message_id", temporary}});
    };
    td.clocks.wall = telegram_time + 3600;  // the PC's clock an hour ahead: Telegram's time counts
  }
  void TearDown() override {
    client.reset();
    std::filesystem::remove_all(directory_);
  }

  void open(NotifyTarget target) {
    TdlibSettings settings;
    settings.database_directory = (directory_ / "Telegram").string();
    settings.api_id = 94575;
    settings.api_hash = "0123456789abcdef0123456789abcdef";
    settings.watched = SlotChats(Slots{{channel_id, "", ""}});
    settings.notify = target;
    td.clocks.stop_from = [this] { return stop_when_idle && td.idle() && td.clocks.steady >= stop_after ? 15 : 0; };
    client = open_tdlib_client(std::move(settings), td.clocks, login, err, td.json_interface());
    client->register_message_handler([this](const IncomingMessage& message) { handled.push_back(message.text); });
  }

  std::vector<json> sent() const { return td.requests("sendMessage"); }
  static std::string text_of(const json& request) { return request["input_message_content"]["text"]["text"]; }

  FakeTdlib td;
  ScriptedLogin login;
  std::ostringstream err;
  std::unique_ptr<TelegramClient> client;
  std::vector<std::string> handled;
  std::function<void(std::int64_t temporary, const json& message)> outcome;  // none: sent at once
  int sent_count = 0;
  bool stop_when_idle = false;
  FakeTdlib::Clock::time_point stop_after{};

 private:
  std::filesystem::path directory_;
};

// To Saved Messages a notification is a reminder, scheduled 30 s after Telegram's time, in plain
// text; what the reader sends comes back as a new message of that chat (the reminder delivered),
// which is dropped: no getChat, nothing handed over. The channel's post is handed over, and with
// the PC's clock an hour ahead it is not taken for late: its age is Telegram's.
TEST_F(OutboxTest, ToSavedMessagesEachIsAReminderAndWhatComesBackIsNoPost) {
  open({true, 0});
  client->start("+1");
  client->notify("signal-reader: pc, 2026.01.02 03:04:05: started");
  td.later(FakeTdlib::new_message(FakeTdlib::message(own_id, 9 << 20, telegram_time + 30, FakeTdlib::text("signal-reader: ..."))), 1s);
  td.later(FakeTdlib::new_message(FakeTdlib::message(channel_chat, 1 << 20, telegram_time, FakeTdlib::text("EURUSD | BUY @ 1.1"))), 1s);
  stop_when_idle = true;
  client->run_until_disconnected();

  EXPECT_EQ(td.requests("createPrivateChat").at(0)["user_id"], own_id);
  ASSERT_EQ(sent().size(), 1u);
  const json request = sent()[0];
  EXPECT_EQ(request["chat_id"], own_id);
  EXPECT_EQ(text_of(request), "signal-reader: pc, 2026.01.02 03:04:05: started");
  EXPECT_EQ(request["input_message_content"]["@type"], "inputMessageText");
  EXPECT_EQ(request["options"]["scheduling_state"]["@type"], "messageSchedulingStateSendAtDate");
  EXPECT_EQ(request["options"]["scheduling_state"]["send_date"], telegram_time + 30) << "Telegram's time, not the PC's";
  EXPECT_FALSE(request.contains("message_thread_id") || request.contains("topic_id")) << "no field that differs between releases";
  EXPECT_EQ(handled, std::vector<std::string>{"EURUSD | BUY @ 1.1"});
  EXPECT_TRUE(td.requests("getChat").empty());
  EXPECT_EQ(err.str(), "");
}

// To another chat, at once, with no scheduling: the channel or group the trader named.
TEST_F(OutboxTest, ToAnotherChatAtOnce) {
  td.on["getOption"] = [this, previous = td.on["getOption"]](const json& request) {
    previous(request);
    td.update(FakeTdlib::supergroup(4444, FakeTdlib::member(), false));
    td.update(FakeTdlib::new_chat(-1000000004444, {{"@type", "chatTypeSupergroup"}, {"supergroup_id", 4444}, {"is_channel", false}}, "Alerts"));
  };
  open({false, 4444});
  client->start("+1");
  client->notify("a");
  stop_when_idle = true;
  stop_after = td.clocks.steady + 5s;
  client->run_until_disconnected();
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0]["chat_id"], -1000000004444);
  EXPECT_FALSE(sent()[0]["options"].contains("scheduling_state"));
  EXPECT_TRUE(td.requests("createPrivateChat").empty());
}

// A burst of 200: at most one message every 3 s, the first in full and what came meanwhile
// gathered into it with a count; past 50 waiting, only counted.
TEST_F(OutboxTest, ABurstGoesOutInFewMessagesWithTheirCounts) {
  open({true, 0});
  client->start("+1");
  td.clocks.steady += 10s;
  for (int n = 1; n <= 200; ++n) client->notify("skipped " + std::to_string(n));
  stop_when_idle = true;
  stop_after = td.clocks.steady + 20s;
  client->run_until_disconnected();
  ASSERT_EQ(sent().size(), 1u) << "the burst came at once: one message";
  const std::string text = text_of(sent()[0]);
  EXPECT_EQ(text.substr(0, text.find('\n')), "skipped 1");
  EXPECT_NE(text.find("and 199 more:\nskipped 2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nskipped 50\n(150 more came meanwhile and were not kept)"), std::string::npos) << text;
}

// Long notifications (a post's words, in any script) never make a message TDLib would refuse:
// within Telegram's size, cut at a character's start, and the counts of what did not fit kept
// whole at its end.
TEST_F(OutboxTest, ALongMessageKeepsItsCountsAndWholeCharacters) {
  open({true, 0});
  client->start("+1");
  td.clocks.steady += 10s;
  const auto cyrillic = [](std::size_t characters) {
    std::string text;
    for (std::size_t i = 0; i < characters; ++i) text += "\xD0\x96";  // "Ж", two bytes
    return text;
  };
  client->notify("first " + cyrillic(1500));
  for (int n = 1; n <= 60; ++n) client->notify("skipped " + std::to_string(n) + " " + cyrillic(150));
  stop_when_idle = true;
  stop_after = td.clocks.steady + 20s;
  client->run_until_disconnected();

  ASSERT_EQ(sent().size(), 1u);
  const std::string burst = text_of(sent()[0]);
  EXPECT_LE(burst.size(), 4000u);
  EXPECT_NE(burst.find("\n\nand 60 more:\nskipped 1 \xD0\x96"), std::string::npos) << burst.substr(0, 3100);
  EXPECT_NE(burst.find("\nskipped 2 "), std::string::npos);
  EXPECT_EQ(burst.find("\nskipped 3 "), std::string::npos) << "more listed than fit";
  const std::string counts = "\n(47 more not listed, for the message's size)\n(11 more came meanwhile and were not kept)";
  EXPECT_EQ(burst.substr(burst.size() - std::min(burst.size(), counts.size())), counts);
}

TEST_F(OutboxTest, ALongNotificationAloneIsCutAtACharactersStart) {
  open({true, 0});
  client->start("+1");
  td.clocks.steady += 10s;
  std::string text = "alone: ";  // 7 bytes: byte 4,000 is the first of a character's two
  for (int i = 0; i < 3000; ++i) text += "\xD0\x96";
  client->notify(text);
  stop_when_idle = true;
  stop_after = td.clocks.steady + 20s;
  client->run_until_disconnected();
  ASSERT_EQ(sent().size(), 1u);
  const std::string alone = text_of(sent()[0]);
  EXPECT_EQ(alone.size(), 3999u) << "4,000 bytes would end in half a character";
  EXPECT_TRUE(alone == text.substr(0, 3999));
}

// Flood control on a notification: updateMessageSendFailed with can_retry and retry_after 7
// (429) holds the queue 7 s, then the same text goes again, anew; a failure that cannot be
// retried, of the first notification, is one warning, and nothing more is sent.
TEST_F(OutboxTest, FloodControlHoldsTheQueueAndARefusalEndsTheNotifications) {
  outcome = [this](std::int64_t temporary, json message) {
    message["sending_state"] = {{"@type", "messageSendingStateFailed"},
                                {"error", {{"@type", "error"}, {"code", 429}, {"message", "Too Many Requests: retry after 7"}}},
                                {"can_retry", true}, {"need_another_sender", false}, {"need_another_reply_quote", false},
                                {"need_drop_reply", false}, {"retry_after", 7.0}};
    td.update({{"@type", "updateMessageSendFailed"}, {"message", message}, {"old_message_id", temporary},
               {"error", {{"@type", "error"}, {"code", 429}, {"message", "Too Many Requests: retry after 7"}}}});
    outcome = nullptr;  // the second try goes through
  };
  open({true, 0});
  client->start("+1");
  client->notify("trouble: the link was down");
  stop_when_idle = true;
  stop_after = td.clocks.steady + 30s;
  client->run_until_disconnected();
  ASSERT_EQ(sent().size(), 2u);
  EXPECT_EQ(text_of(sent()[1]), "trouble: the link was down");
  EXPECT_EQ(err.str(), "");
  client.reset();

  // Refused for good: a chat the account may not post in.
  td = FakeTdlib();
  SetUp();
  sent_count = 0;
  outcome = [this](std::int64_t temporary, json message) {
    message["sending_state"] = {{"@type", "messageSendingStateFailed"}, {"error", {{"@type", "error"}, {"code", 403}, {"message", "CHAT_WRITE_FORBIDDEN"}}},
                                {"can_retry", false}, {"retry_after", 0.0}};
    td.update({{"@type", "updateMessageSendFailed"}, {"message", message}, {"old_message_id", temporary},
               {"error", {{"@type", "error"}, {"code", 403}, {"message", "CHAT_WRITE_FORBIDDEN"}}}});
  };
  err.str("");
  open({true, 0});
  client->start("+1");
  client->notify("one");
  td.later(FakeTdlib::connection("connectionStateReady"), 10s);
  stop_when_idle = true;
  stop_after = td.clocks.steady + 20s;
  client->run_until_disconnected();
  client->notify("two");
  EXPECT_EQ(sent().size(), 1u);
  EXPECT_EQ(err.str(), "WARNING:messaging:notifications to Saved Messages cannot be sent (403 CHAT_WRITE_FORBIDDEN); the reader "
                       "goes on without notifying\n");
}

// TDLib never answers sendMessage: the hand-over goes on at full speed beside it, and after
// 30 s one line says so.
TEST_F(OutboxTest, ANotificationNeverAnsweredHoldsNothingUp) {
  td.on["sendMessage"] = [](const json&) {};
  td.clocks.wall = telegram_time;  // the posts handed over as they come
  open({true, 0});
  client->start("+1");
  client->notify("started");
  for (int n = 1; n <= 100; ++n)
    td.update(FakeTdlib::new_message(FakeTdlib::message(channel_chat, std::int64_t{n} << 20, telegram_time, FakeTdlib::text("post " + std::to_string(n)))));
  stop_when_idle = true;
  const FakeTdlib::Clock::time_point began = td.clocks.steady;
  stop_after = began + 40s;
  std::vector<FakeTdlib::Clock::time_point> handed;
  client->register_message_handler([&](const IncomingMessage&) { handed.push_back(td.clocks.steady); });
  client->run_until_disconnected();
  ASSERT_EQ(handed.size(), 100u);
  EXPECT_LT(handed.back() - began, 1s) << "no wait for the notification's answer";
  EXPECT_EQ(err.str(), "WARNING:messaging:TDLib did not answer a notification to Saved Messages within 30 seconds; the next ones are "
                       "sent all the same\n");
}

// A last word before a failure's end: sent at once, and waited for until TDLib has sent it
// (updateMessageSendSucceeded), at most 5 s.
TEST_F(OutboxTest, ALastWordIsSentAndWaitedForAtMostFiveSeconds) {
  open({true, 0});
  client->start("+1");
  client->notify_before_end("ended with a failure: the signal file could not be written");
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(td.requests("createPrivateChat").size(), 1u);
  EXPECT_EQ(text_of(sent()[0]), "ended with a failure: the signal file could not be written");
  client.reset();

  td = FakeTdlib();
  SetUp();
  sent_count = 0;
  td.on["sendMessage"] = [](const json&) {};
  open({true, 0});
  client->start("+1");
  const FakeTdlib::Clock::time_point began = td.clocks.steady;
  client->notify_before_end("ended");
  EXPECT_LE(td.clocks.steady - began, 5s + 1s) << "the wait is bounded";
  EXPECT_GE(td.clocks.steady - began, 5s);
}

// Unset: no request of the outbox's at all, and a message of the account's own chat is handed
// over as any other.
TEST_F(OutboxTest, UnsetNothingIsSent) {
  open({});
  client->start("+1");
  client->notify("x");
  client->notify_before_end("y");
  td.update(FakeTdlib::new_chat(own_id, {{"@type", "chatTypePrivate"}, {"user_id", own_id}}, "Me"));
  td.update(FakeTdlib::new_message(FakeTdlib::message(own_id, 1 << 20, telegram_time, FakeTdlib::text("a note to self"))));
  stop_when_idle = true;
  client->run_until_disconnected();
  EXPECT_TRUE(sent().empty());
  EXPECT_TRUE(td.requests("createPrivateChat").empty());
  EXPECT_EQ(handled, std::vector<std::string>{"a note to self"});
}

}  // namespace
