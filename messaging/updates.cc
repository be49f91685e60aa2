/*
 * Routes each TDLib update by its "@type" through a fixed table to one handler. Session updates go
 * into SessionState; every other routed type is read into typed arguments for one UpdateReceiver
 * call. route_of scans the table in order, so a type listed twice would only ever reach its first
 * entry. A json exception raised while reading fields becomes one unexpected_shape call and the
 * update is dropped; other exceptions pass through to the caller.
 */
#include "messaging/updates.h"

#include <algorithm>
#include <iterator>

#include "messaging/td_objects.h"

namespace {

using nlohmann::json;

// Each type appears once and none routes to ignored. A type absent from this table is dropped by
// route_of.
constexpr UpdateEntry list[] = {
    {"updateAuthorizationState", UpdateRoute::session},
    {"updateConnectionState", UpdateRoute::session},
    {"updateNewChat", UpdateRoute::chats},
    {"updateChatTitle", UpdateRoute::chats},
    {"updateSupergroup", UpdateRoute::chats},
    {"updateBasicGroup", UpdateRoute::chats},
    {"updateOption", UpdateRoute::options},
    {"updateMessageSendSucceeded", UpdateRoute::send_outcome},
    {"updateMessageSendFailed", UpdateRoute::send_outcome},
    {"updateMessageContent", UpdateRoute::edits},
    {"updateMessageEdited", UpdateRoute::edits},
    {"updateNewMessage", UpdateRoute::new_message},
    {"updateDeleteMessages", UpdateRoute::deleted_messages},
    {"updateChatLastMessage", UpdateRoute::last_message},
};

// Keeps only the integer entries, in their order, so a stray non-integer id is skipped rather than
// thrown on. A value that is not an array gives an empty list.
std::vector<std::int64_t> message_ids(const json& ids) {
  std::vector<std::int64_t> read;
  if (!ids.is_array()) return read;
  for (const json& id : ids)
    if (id.is_number_integer()) read.push_back(id.get<std::int64_t>());
  return read;
}

}  // namespace

std::span<const UpdateEntry> update_list() { return list; }

UpdateRoute route_of(std::string_view type) {
  const auto entry = std::find_if(std::begin(list), std::end(list), [type](const UpdateEntry& e) { return e.type == type; });
  return entry != std::end(list) ? entry->route : UpdateRoute::ignored;
}

void dispatch_update(const json& update, SessionState& session, UpdateReceiver& receiver) {
  try {
    switch (route_of(type_view(update))) {
      case UpdateRoute::ignored:
        return;
      case UpdateRoute::session:
        apply_session_update(session, update);
        return;
      case UpdateRoute::chats:
        receiver.chat_update(update);
        return;
      case UpdateRoute::options:
        // Only unix_time and my_id are read; any other option name reaches the return. A value
        // that option_integer cannot read calls nothing.
        if (const std::string name = update.value("name", ""); name == "unix_time") {
          if (const std::optional<std::int64_t> now = option_integer(update.value("value", json()))) receiver.telegram_time(*now);
        } else if (name == "my_id") {
          if (const std::optional<std::int64_t> id = option_integer(update.value("value", json()))) receiver.own_user(*id);
        }
        return;
      case UpdateRoute::send_outcome:
        if (type_view(update) == "updateMessageSendSucceeded") {
          receiver.message_sent(integer(update, "old_message_id"));
        } else {
          // at("message") throws when the message is missing, which ends in unexpected_shape. A
          // missing sending_state or error only means reading from an empty object.
          const json& state = update.at("message").value("sending_state", json::object());
          const json& error = update.value("error", json::object());
          SendFailure failure;
          failure.code = static_cast<int>(integer(error, "code"));
          failure.message = text_field(error, "message");
          failure.can_retry = state.value("can_retry", false);
          failure.retry_after = state.value("retry_after", 0.0);
          receiver.message_send_failed(integer(update, "old_message_id"), failure);
        }
        return;
      case UpdateRoute::edits:
        if (type_view(update) == "updateMessageContent")
          receiver.message_content(integer(update, "chat_id"), integer(update, "message_id"), update.at("new_content"));
        else
          receiver.message_edited(integer(update, "chat_id"), integer(update, "message_id"), integer(update, "edit_date"));
        return;
      case UpdateRoute::new_message:
        // at() throws for an update without its message, so such an update reports
        // unexpected_shape and never calls new_message.
        receiver.new_message(td_message(update.at("message")));
        return;
      // A deletion that is not permanent reaches no one either. Only is_permanent true together
      // with from_cache false is passed on.
      case UpdateRoute::deleted_messages:
        // from_cache only means that TDLib let go of its copy; the post itself still stands.
        if (update.value("is_permanent", false) && !update.value("from_cache", false))
          receiver.messages_deleted(integer(update, "chat_id"), message_ids(update.value("message_ids", json::array())));
        return;
      case UpdateRoute::last_message:
        // A known last message is ignored. The null default makes a missing field and a null one
        // the same case, and both are reported as a gap.
        if (update.value("last_message", json()).is_null()) receiver.last_message_unknown(integer(update, "chat_id"));
        return;
    }
  } catch (const json::exception& e) {
    receiver.unexpected_shape(e.what());
  }
}
