/*
 * Reads a TDLib message object into a TdMessage. The anonymous field helper returns null for a
 * missing key or a non-object parent, so lookups chain through absent parts without copying them.
 */
#include "messaging/td_message.h"

#include "messaging/td_objects.h"

using nlohmann::json;

namespace {

// The field `key` of `object`, or null; read in place, never copied.
const json& field(const json& object, const char* key) {
  // The static null lives as long as the program, so the returned reference never dangles.
  static const json none;
  if (!object.is_object()) return none;
  const auto it = object.find(key);
  return it != object.end() ? *it : none;
}

}  // namespace

bool is_scheduled(const json& message) {
  const auto scheduling = message.find("scheduling_state");
  // An absent field and an explicit null both mean the message is not scheduled.
  return scheduling != message.end() && !scheduling->is_null();
}

std::string message_text(const json& content) {
  // Only messageText keeps its text under "text". Other kinds carry it in a caption object, and
  // content with neither yields "".
  if (type_view(content) == "messageText") return text_field(field(content, "text"), "text");
  const json& caption = field(content, "caption");
  if (caption.is_object()) return text_field(caption, "text");
  return "";
}

TdMessage td_message(const json& message) {
  TdMessage read;
  read.id = integer(message, "id");
  read.chat_id = integer(message, "chat_id");
  read.date = integer(message, "date");
  read.scheduled = is_scheduled(message);
  const json& content = field(message, "content");
  read.content_type = type_view(content);
  read.text = message_text(content);
  read.supergroup_id = integer(content, "supergroup_id");
  read.basic_group_id = integer(content, "basic_group_id");
  const json& reply_to = field(message, "reply_to");
  read.replies_to_message = type_view(reply_to) == "messageReplyToMessage";
  read.reply_chat_id = integer(reply_to, "chat_id");
  return read;
}
