// What the live client keeps of the watched slots, and which slot a message's destination is
// while Telegram changes the chats under them: a basic group that Telegram upgrades to a
// supergroup keeps its slot, so the supergroup's messages are the slot's from then on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "channels/destination.h"
#include "channels/slots.h"

/// One slot as the live client keeps it: its number and chat, and the chat it follows.
struct SlotChat {
  std::size_t number = 0;
  std::int64_t id = 0;        ///< the channel's or basic group's id, as in the slot's setting
  std::int64_t followed = 0;  ///< the supergroup that the slot's basic group became; 0 while none
};

/// The slots' chats, slot 1 first.
class SlotChats {
 public:
  SlotChats() = default;
  explicit SlotChats(const Slots& slots);

  std::size_t size() const { return chats_.size(); }
  bool empty() const { return chats_.empty(); }
  std::vector<SlotChat>::const_iterator begin() const { return chats_.begin(); }
  std::vector<SlotChat>::const_iterator end() const { return chats_.end(); }

  /// The slot numbered `number` (from 1). Throws std::out_of_range for a number it lacks.
  const SlotChat& slot(std::size_t number) const;

  /// The slot whose chat `where` is: a watched channel or basic group, or the supergroup that a
  /// watched basic group became; nothing for any other chat.
  const SlotChat* slot_of(const Destination& where) const;

  /// The slot whose own channel or basic group `where` is, upgrades aside.
  const SlotChat* own_slot_of(const Destination& where) const;

  /// From now on the supergroup `supergroup_id` is slot `number`'s. False when the slot
  /// followed it already (or `supergroup_id` is 0).
  bool follow(std::size_t number, std::int64_t supergroup_id);

 private:
  std::vector<SlotChat> chats_;
};
