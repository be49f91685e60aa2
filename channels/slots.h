// The watched slots: one table, built once from the settings and passed down. Each slot has its
// number (1 for the first, as the channel setting orders them), the chat it watches, the name
// the console lines give it, the signal file its expert reads and the trader's own rules. Here too: which slot a
// message's destination or an export's chat is, the signal files' names, and the built-in slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "channels/destination.h"
#include "channels/slot_rules.h"

/// One watched slot.
struct Slot {
  /// the channel's or basic group's own id, as its messages carry it (the bare number)
  std::int64_t id = 0;
  std::string name;         ///< as the console lines show it
  std::string signal_file;  ///< the path of the file its expert reads, UTF-8
  /// 1 for the first slot, and so on; the table numbers its slots itself
  std::size_t number = 0;
  /// the trader's own rules for the slot's commands; none set: each written as the rules make it
  SlotRules rules{};
};

/// The watched slots, slot 1 first. A slot's number is its place in the table; its index,
/// where a vector beside the table is kept, is the number less one.
class Slots {
 public:
  Slots() = default;
  Slots(std::initializer_list<Slot> slots);
  explicit Slots(std::vector<Slot> slots);

  /// Adds `slot` as the next slot, numbering it.
  void add(Slot slot);

  std::size_t size() const { return slots_.size(); }
  bool empty() const { return slots_.empty(); }
  std::vector<Slot>::const_iterator begin() const { return slots_.begin(); }
  std::vector<Slot>::const_iterator end() const { return slots_.end(); }

  /// Slot 1. The table must not be empty.
  const Slot& front() const { return slots_.front(); }

  /// The slot numbered `number` (from 1). Throws std::out_of_range for a number the table lacks.
  const Slot& slot(std::size_t number) const;

  /// The slot whose channel, or basic group, `destination` is; nothing for any other chat (a
  /// user, a secret chat, an id no slot has).
  const Slot* slot_of(const Destination& destination) const;

  /// The slot whose channel an export's chat "id" names, in today's form or in the form of
  /// exports made before 2021 (the number plus 2^33); nothing for any other chat.
  const Slot* slot_of_export_chat(std::int64_t chat_id) const;

 private:
  std::vector<Slot> slots_;
};

/// The file name of the signal file of slot `number`: "CHANNEL_01.txt" (signalFile1),
/// "CHANNEL_02.txt", ..., "CHANNEL_10.txt", ...
std::string signal_file_name(std::size_t number);

/// The path of the signal file `name` in `folder` (both UTF-8): the name alone for an empty
/// folder (the working folder), else the two joined by the system's separator.
std::string signal_file_path(const std::string& folder, std::string_view name);

/// `slots`, each given its signal file in `signal_files_folder` (UTF-8; empty: the working
/// folder): the one place where a signal file's path is made.
Slots with_signal_files(Slots slots, const std::string& signal_files_folder);

/// The built-in slot 1 (idChannel1, nameChannel1), with signalFile1 in `signal_files_folder`:
/// what is watched when the operator names no channel.
Slots built_in_slots(const std::string& signal_files_folder = "");
