// The TDLib updates the client reads: one list, one entry a type, each naming the part it goes
// to, and the one dispatch that reads each update's fields and hands them there. An update of a
// type the list does not name is dropped where it comes in. A new event is an entry here (and,
// for a new part, a route and a receiver's call).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "messaging/session_state.h"
#include "messaging/td_message.h"

/// The parts of the client that updates go to.
enum class UpdateRoute {
  ignored,           ///< nobody reads it
  session,           ///< the authorization and the link (session_state.h), taken at once
  chats,             ///< the chats TDLib announced, and what they mean for a watched slot (watch.h)
  options,           ///< TDLib's options: Telegram's time (platform/clocks.h), the account's own id
  send_outcome,      ///< a message the reader sent: delivered, or failed (outbox.h)
  edits,             ///< a message edited: its new content, and when (hand_over_queue.h)
  new_message,       ///< a new message, taken in for its hand-over (hand_over_queue.h)
  deleted_messages,  ///< messages deleted for good, forgotten while they wait for their turn
  last_message,      ///< a chat's last message; none known means a gap to fill (catch_up.h)
};

/// One entry of the list.
struct UpdateEntry {
  std::string_view type;  ///< the update's "@type", as td_api.tl names it
  UpdateRoute route;
};

/// The list, in td_api.tl's names.
std::span<const UpdateEntry> update_list();

/// Where an update of `type` goes; ignored for every type the list does not name.
UpdateRoute route_of(std::string_view type);

/// Why TDLib could not send a message, as updateMessageSendFailed tells it.
struct SendFailure {
  int code = 0;
  std::string message;
  bool can_retry = false;
  double retry_after = 0;  ///< seconds to wait before sending it again, where it can be
};

/// What the parts are told; each call does nothing unless overridden.
class UpdateReceiver {
 public:
  virtual ~UpdateReceiver() = default;
  /// updateNewChat, updateChatTitle, updateSupergroup, updateBasicGroup.
  virtual void chat_update(const nlohmann::json& /*update*/) {}
  /// updateOption "unix_time": Telegram's time is `unix_time` now.
  virtual void telegram_time(std::int64_t /*unix_time*/) {}
  /// updateOption "my_id": the account's own user id.
  virtual void own_user(std::int64_t /*user_id*/) {}
  /// updateMessageContent: message `message_id` of `chat_id` holds `content` (a td_api
  /// MessageContent) now.
  virtual void message_content(std::int64_t /*chat_id*/, std::int64_t /*message_id*/, const nlohmann::json& /*content*/) {}
  /// updateMessageEdited: message `message_id` of `chat_id` was edited at `edit_date`.
  virtual void message_edited(std::int64_t /*chat_id*/, std::int64_t /*message_id*/, std::int64_t /*edit_date*/) {}
  /// updateMessageSendSucceeded: the message sent as `old_message_id` was delivered.
  virtual void message_sent(std::int64_t /*old_message_id*/) {}
  /// updateMessageSendFailed: the message sent as `old_message_id` could not be.
  virtual void message_send_failed(std::int64_t /*old_message_id*/, const SendFailure& /*failure*/) {}
  /// updateNewMessage, its message read into the client's record.
  virtual void new_message(TdMessage /*message*/) {}
  /// updateDeleteMessages for good (not only TDLib letting go of its copy).
  virtual void messages_deleted(std::int64_t /*chat_id*/, const std::vector<std::int64_t>& /*message_ids*/) {}
  /// updateChatLastMessage without a last message: TDLib skipped what came before the next one.
  virtual void last_message_unknown(std::int64_t /*chat_id*/) {}
  /// An update of the list had an unexpected shape; `what` says how. It was ignored.
  virtual void unexpected_shape(const std::string& /*what*/) {}
};

/// Reads `update` (a TDLib object that answers no request) and hands what it tells to where the
/// list sends it: a session update into `session`, every other one to `receiver`.
void dispatch_update(const nlohmann::json& update, SessionState& session, UpdateReceiver& receiver);
