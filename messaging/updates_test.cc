#include "messaging/updates.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/fake_tdlib.h"

namespace {

using json = nlohmann::json;

// What the parts were told, one line a call.
struct Told final : UpdateReceiver {
  std::vector<std::string> lines;
  void chat_update(const json& update) override { lines.push_back("chats " + update.value("@type", "")); }
  void telegram_time(std::int64_t unix_time) override { lines.push_back("telegram time " + std::to_string(unix_time)); }
  void new_message(TdMessage message) override {
    lines.push_back("new message " + std::to_string(message.id) + " of " + std::to_string(message.chat_id) + " [" + message.text + "]");
  }
  void messages_deleted(std::int64_t chat_id, const std::vector<std::int64_t>& ids) override {
    std::string line = "deleted of " + std::to_string(chat_id) + ":";
    for (const std::int64_t id : ids) line += " " + std::to_string(id);
    lines.push_back(line);
  }
  void last_message_unknown(std::int64_t chat_id) override { lines.push_back("last message unknown of " + std::to_string(chat_id)); }
  void unexpected_shape(const std::string&) override { lines.push_back("unexpected shape"); }
};

json option(const std::string& name, json value) { return {{"@type", "updateOption"}, {"name", name}, {"value", value}}; }

json deleted(bool is_permanent, bool from_cache) {
  return {{"@type", "updateDeleteMessages"}, {"chat_id", -1001}, {"message_ids", {5, 6}}, {"is_permanent", is_permanent},
          {"from_cache", from_cache}};
}

// One row an update type the client reads, and the types it leaves alone: where each goes, and
// what the part is told (a session update shows in the session state instead).
TEST(UpdateList, EachTypeGoesWhereItsEntrySaysAndEveryOtherIsDropped) {
  struct Case {
    const char* name;
    json update;
    UpdateRoute route;
    std::vector<std::string> told;
  };
  const std::vector<Case> cases = {
      {"the authorization", FakeTdlib::authorization("authorizationStateReady"), UpdateRoute::session, {}},
      {"the link", FakeTdlib::connection("connectionStateReady"), UpdateRoute::session, {}},
      {"a chat announced", FakeTdlib::new_chat(-1001, FakeTdlib::channel_type(1), "VIP"), UpdateRoute::chats, {"chats updateNewChat"}},
      {"a chat's title", {{"@type", "updateChatTitle"}, {"chat_id", -1001}, {"title", "Gold"}}, UpdateRoute::chats,
       {"chats updateChatTitle"}},
      {"a supergroup", FakeTdlib::supergroup(1), UpdateRoute::chats, {"chats updateSupergroup"}},
      {"a basic group", FakeTdlib::basic_group(4242), UpdateRoute::chats, {"chats updateBasicGroup"}},
      {"Telegram's time", option("unix_time", {{"@type", "optionValueInteger"}, {"value", "1700000000"}}),
       UpdateRoute::telegram_time, {"telegram time 1700000000"}},
      {"another option", option("my_id", {{"@type", "optionValueInteger"}, {"value", "777"}}), UpdateRoute::telegram_time, {}},
      {"a new message", FakeTdlib::new_message(FakeTdlib::message(-1001, 7, 1700000000, FakeTdlib::text("BUY"))),
       UpdateRoute::new_message, {"new message 7 of -1001 [BUY]"}},
      {"a new message without its message", {{"@type", "updateNewMessage"}}, UpdateRoute::new_message, {"unexpected shape"}},
      {"messages deleted for good", deleted(true, false), UpdateRoute::deleted_messages, {"deleted of -1001: 5 6"}},
      {"TDLib letting go of its copies", deleted(true, true), UpdateRoute::deleted_messages, {}},
      {"messages deleted for now", deleted(false, false), UpdateRoute::deleted_messages, {}},
      {"a chat's last message unknown", FakeTdlib::chat_last_message(-1001), UpdateRoute::last_message,
       {"last message unknown of -1001"}},
      {"a chat's last message known", FakeTdlib::chat_last_message(-1001, FakeTdlib::message(-1001, 9, 1, FakeTdlib::text("x"))),
       UpdateRoute::last_message, {}},
      {"a user", {{"@type", "updateUser"}, {"user", {{"@type", "user"}, {"id", 777}}}}, UpdateRoute::ignored, {}},
      {"a chat read", {{"@type", "updateChatReadInbox"}, {"chat_id", -1001}}, UpdateRoute::ignored, {}},
      {"a message's content", {{"@type", "updateMessageContent"}, {"chat_id", -1001}, {"message_id", 7}}, UpdateRoute::ignored, {}},
      {"a message edited", {{"@type", "updateMessageEdited"}, {"chat_id", -1001}, {"message_id", 7}}, UpdateRoute::ignored, {}},
      {"a message sent", {{"@type", "updateMessageSendSucceeded"}}, UpdateRoute::ignored, {}},
      {"no type at all", json::object(), UpdateRoute::ignored, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(route_of(c.update.value("@type", "")), c.route);
    SessionState session;
    Told told;
    dispatch_update(c.update, session, told);
    EXPECT_EQ(told.lines, c.told);
    EXPECT_EQ(session.authorization_serial != 0 || !session.connection.empty(), c.route == UpdateRoute::session);
  }
}

TEST(UpdateList, NamesEachTypeOnce) {
  std::set<std::string_view> types;
  for (const UpdateEntry& entry : update_list()) {
    EXPECT_TRUE(types.insert(entry.type).second) << entry.type;
    EXPECT_NE(entry.route, UpdateRoute::ignored) << entry.type << ": an entry names where its type goes";
  }
}

}  // namespace
