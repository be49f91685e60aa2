/*
 * Slots numbers each added slot by its position. It finds slots by bare id, from a message
 * destination or an export's chat id. It also names each slot's signal file and joins that name to
 * a folder. with_signal_files rebuilds a table so that each slot's file matches its number.
 */
#include "channels/slots.h"

#include <filesystem>
#include <stdexcept>
#include <utility>

#include "platform/utf8_path.h"
#include "settings.h"

Slots::Slots(std::initializer_list<Slot> slots) {
  for (const Slot& slot : slots) add(slot);
}

Slots::Slots(std::vector<Slot> slots) {
  for (Slot& slot : slots) add(std::move(slot));
}

void Slots::add(Slot slot) {
  // Any number the caller gave is overwritten, so numbers always run 1, 2, ... in insertion order.
  slot.number = slots_.size() + 1;
  slots_.push_back(std::move(slot));
}

const Slot& Slots::slot(std::size_t number) const {
  if (number == 0 || number > slots_.size())
    throw std::out_of_range("no slot " + std::to_string(number) + " among " + std::to_string(slots_.size()));
  return slots_[number - 1];
}

const Slot* Slots::slot_of(const Destination& destination) const {
  // Only the channel and basic-group kinds pass. After that only the id is compared, so peerChat
  // with a channel's id finds that channel.
  if (destination.kind != PeerKind::peerChannel && destination.kind != PeerKind::peerChat) return nullptr;
  for (const Slot& slot : slots_)
    if (slot.id == destination.id) return &slot;
  return nullptr;
}

const Slot* Slots::slot_of_export_chat(std::int64_t chat_id) const {
  // Until 2021 Telegram Desktop wrote a chat's "id" with its kind above the low 32 bits: a
  // group's or channel's number plus 2^33.
  constexpr std::int64_t low_bits = std::int64_t{1} << 32;
  for (const Slot& slot : slots_)
    if (chat_id == slot.id || (slot.id < low_bits && chat_id == 2 * low_bits + slot.id)) return &slot;
  return nullptr;
}

namespace {

}  // namespace

std::string signal_file_name(std::size_t number) {
  if (number == 1) return std::string(signalFile1);
  // Slot 2 becomes "CHANNEL_02.txt" and slot 10 "CHANNEL_10.txt"; slot 1 takes signalFile1 from
  // the settings.
  return "CHANNEL_" + std::string(number < 10 ? "0" : "") + std::to_string(number) + ".txt";
}

std::string signal_file_path(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  // The join goes through a filesystem path to use the system's separator, then back to UTF-8.
  return utf8_of_path(path_of_utf8(folder) / path_of_utf8(std::string(name)));
}

Slots with_signal_files(Slots slots, const std::string& signal_files_folder) {
  Slots filed;
  for (Slot slot : slots) {
    // filed.size() + 1 is the number add will give this slot, so each file name agrees with its
    // slot number.
    slot.signal_file = signal_file_path(signal_files_folder, signal_file_name(filed.size() + 1));
    filed.add(std::move(slot));
  }
  return filed;
}

Slots built_in_slots(const std::string& signal_files_folder) {
  // The empty third field is the signal file, which with_signal_files replaces.
  return with_signal_files({{idChannel1, std::string(nameChannel1), ""}}, signal_files_folder);
}
