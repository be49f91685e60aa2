#include "messaging/translation.h"

#include "messaging/td_objects.h"

// A new message's update reaches here read the quick way (messaging/quick_update.cc), which keeps
// only the fields named in its list: a field read here for the first time must be added there,
// and to testing/update_reading.h, or it is silently absent.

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

Translated translate_message(const json& message, const Destination& where, const WatchedSlots& watched) {
  Translated translated;
  IncomingMessage& incoming = translated.message;
  const std::int64_t chat_id = integer(message, "chat_id");
  incoming.destination = where;
  incoming.text = message_text(field(message, "content"));
  incoming.date = integer(message, "date");
  incoming.id = integer(message, "id");
  // A chat that no slot watches gets no fetch: its messages are dropped unread anyway.
  const std::optional<std::size_t> slot = translated.slot = slot_of(watched, where);
  if (!slot) return translated;
  const SlotState& state = watched.states[*slot];
  const bool upgraded = state.followed != 0 && where.kind == PeerKind::peerChannel && where.id == state.followed;
  // The supergroup a watched basic group became speaks for that group's slot.
  if (upgraded) incoming.destination = {PeerKind::peerChat, watched.channels[*slot].id};
  // Only a reply within the same chat answers a post of this chat; one that quotes another chat
  // (or a chat this account cannot see, chat id 0) stands as a post of its own. After an
  // upgrade, a reply to a post made before it names the old group.
  const json& reply_to = field(message, "reply_to");
  const std::int64_t reply_chat = integer(reply_to, "chat_id");
  if (type_view(reply_to) == "messageReplyToMessage" &&
      (reply_chat == chat_id || (upgraded && reply_chat == basic_group_chat_id(watched.channels[*slot].id))))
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
