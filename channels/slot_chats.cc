/*
 * Keeps one record per watched slot and resolves a message's destination to a slot. A lookup first
 * matches the slot's own channel or basic group by bare id; failing that, for a channel
 * destination only, it matches the supergroup a slot was told to follow. follow changes a record
 * in place, so every later slot_of call also finds that supergroup.
 */
#include "channels/slot_chats.h"

#include <stdexcept>
#include <string>

SlotChats::SlotChats(const Slots& slots) {
  // The number is copied from the Slots table, which numbers slots by position, so chats_[i] is
  // slot i + 1.
  for (const Slot& slot : slots) chats_.push_back({slot.number, slot.id, 0});
}

const SlotChat& SlotChats::slot(std::size_t number) const {
  if (number == 0 || number > chats_.size())
    throw std::out_of_range("no slot " + std::to_string(number) + " among " + std::to_string(chats_.size()));
  return chats_[number - 1];
}

const SlotChat* SlotChats::own_slot_of(const Destination& where) const {
  if (where.kind != PeerKind::peerChannel && where.kind != PeerKind::peerChat) return nullptr;
  for (const SlotChat& chat : chats_)
    if (chat.id == where.id) return &chat;
  return nullptr;
}

const SlotChat* SlotChats::slot_of(const Destination& where) const {
  if (const SlotChat* own = own_slot_of(where)) return own;
  // A followed slot matches only a peerChannel destination, and only when followed is not 0, so a
  // destination with id 0 never matches a slot that follows nothing.
  if (where.kind == PeerKind::peerChannel)
    for (const SlotChat& chat : chats_)
      if (chat.followed != 0 && chat.followed == where.id) return &chat;
  return nullptr;
}

bool SlotChats::follow(std::size_t number, std::int64_t supergroup_id) {
  // at() throws std::out_of_range for a number past the end; number 0 wraps to the largest size_t
  // and throws too.
  SlotChat& chat = chats_.at(number - 1);
  if (supergroup_id == 0 || chat.followed == supergroup_id) return false;
  chat.followed = supergroup_id;
  return true;
}
