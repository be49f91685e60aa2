#include "messaging/translation.h"

#include "messaging/chats.h"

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

IncomingMessage replied_message(const nlohmann::json& message, const ChatTable& table) {
  const TdMessage read = td_message(message);
  IncomingMessage found;
  found.text = read.text;
  found.date = read.date;
  found.id = read.id;
  if (const auto known = table.chats.find(read.chat_id); known != table.chats.end()) found.destination = known->second.where;
  return found;
}
