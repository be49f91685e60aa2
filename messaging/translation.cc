#include "messaging/translation.h"

#include "messaging/td_objects.h"

// A new message's update is read the quick way too (messaging/quick_update.cc), straight into the
// record: a field that the client reads for the first time is added to TdMessage, here, there,
// and to testing/update_reading.h.

using nlohmann::json;

bool is_scheduled(const json& message) {
  const auto scheduling = message.find("scheduling_state");
  return scheduling != message.end() && !scheduling->is_null();
}

namespace {

// The field `key` of `object`, or null; read in place, never copied.
const json& field(const json& object, const char* key) {
  static const json none;
  if (!object.is_object()) return none;
  const auto it = object.find(key);
  return it != object.end() ? *it : none;
}

}  // namespace

std::string message_text(const json& content) {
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

Translated translate_message(const TdMessage& message, const Destination& where, const SlotChat* slot) {
  Translated translated;
  IncomingMessage& incoming = translated.message;
  const std::int64_t chat_id = message.chat_id;
  incoming.destination = where;
  incoming.text = message.text;
  incoming.date = message.date;
  incoming.id = message.id;
  // A chat that no slot watches gets no fetch: its messages are dropped unread anyway.
  if (slot == nullptr) return translated;
  incoming.slot = slot->number;
  const bool upgraded = slot->followed != 0 && where.kind == PeerKind::peerChannel && where.id == slot->followed;
  // The supergroup a watched basic group became speaks for that group's slot.
  if (upgraded) incoming.destination = {PeerKind::peerChat, slot->id};
  // Only a reply within the same chat answers a post of this chat; one that quotes another chat
  // (or a chat this account cannot see, chat id 0) stands as a post of its own. After an
  // upgrade, a reply to a post made before it names the old group.
  const std::int64_t reply_chat = message.reply_chat_id;
  if (message.replies_to_message &&
      (reply_chat == chat_id || (upgraded && reply_chat == basic_group_chat_id(slot->id))))
    translated.reply = std::make_pair(chat_id, incoming.id);
  return translated;
}

IncomingMessage replied_message(const json& message, const ChatTable& table) {
  IncomingMessage found;
  found.text = message_text(field(message, "content"));
  found.date = integer(message, "date");
  found.id = integer(message, "id");
  if (const auto known = table.chats.find(integer(message, "chat_id")); known != table.chats.end())
    found.destination = known->second.where;
  return found;
}
