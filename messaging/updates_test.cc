/*
 * Tests the update table and dispatch_update together. A recording UpdateReceiver turns each call
 * into one text line, so every row states both the route that route_of picks and the exact calls
 * dispatch makes, including none. Session rows show in SessionState instead. A second test walks
 * update_list and requires each type to appear once, with a route other than ignored.
 */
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
  // Every receiver call is overridden here, so a row whose expected list is empty proves that
  // dispatch made no call at all.
  std::vector<std::string> lines;
  void chat_update(const json& update) override { lines.push_back("chats " + update.value("@type", "")); }
  void telegram_time(std::int64_t unix_time) override { lines.push_back("telegram time " + std::to_string(unix_time)); }
  void new_message(TdMessage message) override {
    // The text is shown in brackets so that an empty text still shows, as [].
    lines.push_back("new message " + std::to_string(message.id) + " of " + std::to_string(message.chat_id) + " [" + message.text + "]");
  }
  void messages_deleted(std::int64_t chat_id, const std::vector<std::int64_t>& ids) override {
    std::string line = "deleted of " + std::to_string(chat_id) + ":";
    // Ids are printed in the order dispatch passed them, so ids 5 and 6 print as ": 5 6".
    for (const std::int64_t id : ids) line += " " + std::to_string(id);
    lines.push_back(line);
  }
  void last_message_unknown(std::int64_t chat_id) override { lines.push_back("last message unknown of " + std::to_string(chat_id)); }
  void message_content(std::int64_t chat_id, std::int64_t id, const json& content) override {
    lines.push_back("content of " + std::to_string(id) + " of " + std::to_string(chat_id) + ": " + content.value("@type", ""));
  }
  void message_edited(std::int64_t chat_id, std::int64_t id, std::int64_t date) override {
    lines.push_back("edited " + std::to_string(id) + " of " + std::to_string(chat_id) + " at " + std::to_string(date));
  }
  void own_user(std::int64_t user_id) override { lines.push_back("own user " + std::to_string(user_id)); }
  void message_sent(std::int64_t old_id) override { lines.push_back("sent " + std::to_string(old_id)); }
  void message_send_failed(std::int64_t old_id, const SendFailure& failure) override {
    // The retry part prints only when can_retry is set, with retry_after cut to whole seconds: 7.0
    // prints as 7.
    lines.push_back("failed " + std::to_string(old_id) + ": " + std::to_string(failure.code) + " " + failure.message +
                    (failure.can_retry ? " retry after " + std::to_string(static_cast<int>(failure.retry_after)) : ""));
  }
  // The reason text is dropped so that rows need not match json's exception messages.
  void unexpected_shape(const std::string&) override { lines.push_back("unexpected shape"); }
};

// The integer rows pass their value as a string inside optionValueInteger, and dispatch must still
// read it as a number.
json option(const std::string& name, json value) { return {{"@type", "updateOption"}, {"name", name}, {"value", value}}; }

// Chat -1001 with ids 5 and 6. The two flags pick which of the three deletion rows applies.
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
  // The rows for ignored types carry plausible fields. What keeps them silent is the missing table
  // entry, not a bad shape.
  const std::vector<Case> cases = {
      {"the authorization", FakeTdlib::authorization("authorizationStateReady"), UpdateRoute::session, {}},
      {"the link", FakeTdlib::connection("connectionStateReady"), UpdateRoute::session, {}},
      {"a chat announced", FakeTdlib::new_chat(-1001, FakeTdlib::channel_type(1), "VIP"), UpdateRoute::chats, {"chats updateNewChat"}},
      {"a chat's title", {{"@type", "updateChatTitle"}, {"chat_id", -1001}, {"title", "Gold"}}, UpdateRoute::chats,
       {"chats updateChatTitle"}},
      {"a supergroup", FakeTdlib::supergroup(1), UpdateRoute::chats, {"chats updateSupergroup"}},
      {"a basic group", FakeTdlib::basic_group(4242), UpdateRoute::chats, {"chats updateBasicGroup"}},
      {"Telegram's time", option("unix_time", {{"@type", "optionValueInteger"}, {"value", "1700000000"}}), UpdateRoute::options,
       {"telegram time 1700000000"}},
      {"the account's own id", option("my_id", {{"@type", "optionValueInteger"}, {"value", "777"}}), UpdateRoute::options,
       {"own user 777"}},
      {"another option", option("version", {{"@type", "optionValueString"}, {"value", "1.8.67"}}), UpdateRoute::options, {}},
      {"a message sent", {{"@type", "updateMessageSendSucceeded"}, {"message", FakeTdlib::message(777, 2 << 20, 1, FakeTdlib::text("x"))},
                          {"old_message_id", 1}}, UpdateRoute::send_outcome, {"sent 1"}},
      {"a message not sent, to be sent again",
       {{"@type", "updateMessageSendFailed"},
        {"message", json{{"@type", "message"}, {"id", 3}, {"chat_id", 777},
                         {"sending_state", {{"@type", "messageSendingStateFailed"}, {"error", {{"@type", "error"}, {"code", 429}, {"message", "Too Many Requests: retry after 7"}}},
                                            {"can_retry", true}, {"retry_after", 7.0}}}}},
        {"old_message_id", 3}, {"error", {{"@type", "error"}, {"code", 429}, {"message", "Too Many Requests: retry after 7"}}}},
       UpdateRoute::send_outcome, {"failed 3: 429 Too Many Requests: retry after 7 retry after 7"}},
      {"a message not sent for good",
       {{"@type", "updateMessageSendFailed"}, {"message", json{{"@type", "message"}, {"id", 4}, {"chat_id", 777}, {"sending_state",
        {{"@type", "messageSendingStateFailed"}, {"can_retry", false}, {"retry_after", 0.0}}}}}, {"old_message_id", 4},
        {"error", {{"@type", "error"}, {"code", 403}, {"message", "CHAT_WRITE_FORBIDDEN"}}}},
       UpdateRoute::send_outcome, {"failed 4: 403 CHAT_WRITE_FORBIDDEN"}},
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
      {"a message's new content", {{"@type", "updateMessageContent"}, {"chat_id", -1001}, {"message_id", 7}, {"new_content", FakeTdlib::text("SELL")}},
       UpdateRoute::edits, {"content of 7 of -1001: messageText"}},
      {"a message edited", {{"@type", "updateMessageEdited"}, {"chat_id", -1001}, {"message_id", 7}, {"edit_date", 1700000060},
                            {"reply_markup", nullptr}}, UpdateRoute::edits, {"edited 7 of -1001 at 1700000060"}},
      {"a content without its content", {{"@type", "updateMessageContent"}, {"chat_id", -1001}, {"message_id", 7}}, UpdateRoute::edits,
       {"unexpected shape"}},
      {"a message's interaction", {{"@type", "updateMessageInteractionInfo"}, {"chat_id", -1001}, {"message_id", 7}}, UpdateRoute::ignored, {}},
      {"no type at all", json::object(), UpdateRoute::ignored, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // route_of is checked separately because calls alone cannot tell routes apart. A session row
    // tells the receiver nothing, and so does a routed row such as another option.
    EXPECT_EQ(route_of(c.update.value("@type", "")), c.route);
    // A fresh state and receiver for each row, so nothing carries over between cases.
    SessionState session;
    Told told;
    dispatch_update(c.update, session, told);
    EXPECT_EQ(told.lines, c.told);
    // A session update must leave a mark, either a nonzero authorization serial or a connection
    // text. Every other route must leave the state untouched.
    EXPECT_EQ(session.authorization_serial != 0 || !session.connection.empty(), c.route == UpdateRoute::session);
  }
}

TEST(UpdateList, NamesEachTypeOnce) {
  // The string_view keys point into the table's static strings, which outlive the set.
  std::set<std::string_view> types;
  for (const UpdateEntry& entry : update_list()) {
    // insert reports false on a repeat, and the message names the duplicate type.
    EXPECT_TRUE(types.insert(entry.type).second) << entry.type;
    // An entry routed to ignored would behave exactly like no entry at all.
    EXPECT_NE(entry.route, UpdateRoute::ignored) << entry.type << ": an entry names where its type goes";
  }
}

}  // namespace
