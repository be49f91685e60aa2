// A TDLib message as the client keeps it between its arrival and its hand-over: only the fields
// the client reads, in a record of its own rather than a JSON tree, and the one reading of a
// td_api message object into it. A field that the client reads for the first time is added here,
// to td_message, (while it lasts) to the quick way of messaging/quick_update.cc, and to
// testing/update_reading.h.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

struct TdMessage {
  std::int64_t id = 0;
  std::int64_t chat_id = 0;
  std::int64_t date = 0;
  bool scheduled = false;    ///< a scheduling state is set: no post yet
  std::string content_type;  ///< the content's "@type"
  std::string text;          ///< a text message's text, a media message's caption, or ""
  std::int64_t supergroup_id = 0;   ///< the content's, of a messageChatUpgradeTo
  std::int64_t basic_group_id = 0;  ///< the content's, of a messageChatUpgradeFrom
  bool replies_to_message = false;  ///< reply_to is a messageReplyToMessage
  std::int64_t reply_chat_id = 0;   ///< the chat that reply_to names
};

/// True for a scheduled message: no post yet; once published it comes again as an ordinary one.
bool is_scheduled(const nlohmann::json& message);

/// The text of a message's content: a text message's text, a media message's caption, or "".
std::string message_text(const nlohmann::json& content);

/// What the client reads of `message` (a td_api message object, or anything in its place): each
/// field as the object gives it, absent or mistyped fields their zero.
TdMessage td_message(const nlohmann::json& message);
