// What a replay did, told on standard error when it ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "intake/event_handler.h"
#include "replay/recorded_messages.h"

/// The counts of one replay.
struct ReplayTally {
  std::size_t read = 0;     ///< messages the recording yielded
  std::size_t watched = 0;  ///< of them, handled as the watched channel's
  std::map<std::string, std::size_t, std::less<>> written;  ///< signal lines written, by command ("/open")
  std::vector<std::int64_t> failed;  ///< ids of the messages whose handling failed, in order
  /// signal lines written, by slot (index 0 is slot 1) and command
  std::vector<std::map<std::string, std::size_t, std::less<>>> written_by_slot;
  /// messages whose command or post a slot's own rules left out, by the setting's key
  std::map<std::string, std::size_t, std::less<>> left_out;
  std::optional<std::int64_t> first_date, last_date;  ///< of the first and the last message read
};

/// Adds a message the recording yielded, dated `date`.
void count_read(ReplayTally& tally, std::int64_t date);

/// Adds what the handling of the message with id `id` did.
void count_handling(ReplayTally& tally, std::int64_t id, const HandlingOutcome& outcome);

/// The summary of a replay of `name`: one line per count, the commands in rule order (with
/// several channels also per slot), the dates of the first and the last message in local time,
/// the ids of the first failed messages.
std::string replay_summary(const ReplayTally& tally, const std::string& name,
                           const Slots& channels = built_in_slots());

/// The export's chat ("\"Alice\" (personal_chat, id 5550001)"), or "" when it tells none.
std::string chat_of(const RecordingFacts& facts);

/// A warning when the export `name` is not of a watched channel, or of no channel or group at
/// all, naming the chat and the watched channels; "" when it is, or when it does not say.
std::string chat_note(const RecordingFacts& facts, const std::string& name,
                      const Slots& channels = built_in_slots());

/// The watched channels: "\"Kestrave VIP\" (id 1385294675)" for one, and with several each
/// one after its slot ("slot 1 \"A\" (id 1), slot 2 \"B\" (id 2)").
std::string watched_channels_text(const Slots& channels = built_in_slots());

/// Says that the dates of `name` are read as local times.
std::string local_dates_note(const std::string& name);

/// Says that `name` holds no messages, when that is so; "" otherwise.
std::string no_messages_note(const ReplayTally& tally, const RecordingFacts& facts, const std::string& name);
