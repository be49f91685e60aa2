/*
 * Keeps the counts of a replay in a ReplayTally and turns them, together with a recording's facts,
 * into the text told when the replay ends. count_read is called for each message the recording
 * yields, and count_handling after that message's handling. replay_summary then formats the tally
 * as aligned "label: value" lines, listing commands in the order of command_literals and, when
 * there is more than one slot, per slot as well. chat_note, local_dates_note and no_messages_note
 * build the notes that go with the summary, and watched_channels_text names the slots' channels.
 */
#include "replay/replay_summary.h"

#include <algorithm>
#include <string_view>

#include "platform/local_time.h"
#include "signals/signal_line.h"

namespace {

// A large file can fail thousands of times; the review page lists them all.
constexpr std::size_t failed_ids_shown = 20;

// What an export of a channel or a group says in its "type"; any other chat is no signal channel.
constexpr std::string_view channel_types[] = {"public_channel", "private_channel", "public_supergroup",
                                              "private_supergroup", "private_group"};

// Returns the text up to the first space; when there is no space, find gives npos and substr keeps
// the whole line. "/close EURUSD,1" gives "/close".
std::string_view command_of(std::string_view line) { return line.substr(0, line.find(' ')); }

// Pads labels so the values line up: labels shorter than 25 characters are padded out to 25, and
// longer ones get a single space. For example, "failures" (8 characters) is followed by ":" and 17
// spaces.
void add_line(std::string& out, std::string_view label, const std::string& value) {
  out.append("  ").append(label).append(":");
  out.append(label.size() < 25 ? 25 - label.size() : 1, ' ').append(value).push_back('\n');
}

void add_count(std::string& out, std::string_view label, std::size_t count) { add_line(out, label, std::to_string(count)); }

std::string channel_text(const Slot& channel) {
  return "\"" + channel.name + "\" (id " + std::to_string(channel.id) + ")";
}

// What an export of another chat is replayed as: slot 1's channel, naming every slot's.
std::string replayed_as(const Slots& channels) {
  // One slot is named alone. With several slots, slot 1's channel is named first, followed by the
  // list of every slot.
  if (channels.size() == 1) return "the watched channel " + channel_text(channels.front());
  return "slot 1, " + channel_text(channels.front()) + " (the watched channels: " + watched_channels_text(channels) + ")";
}

// Adds a count per command, in rule order, then any other.
void add_commands(std::string& out, const std::map<std::string, std::size_t, std::less<>>& written) {
  // Works on a copy so that commands found in command_literals can be erased. Whatever remains,
  // commands the literals do not name, follows in the map's alphabetical order. This is why /open
  // comes before /close even though "/close" sorts first.
  std::map<std::string, std::size_t, std::less<>> others = written;
  for (const std::string_view literal : command_literals) {
    const auto it = others.find(command_of(literal));
    if (it == others.end()) continue;
    add_count(out, "  " + it->first, it->second);
    others.erase(it);
  }
  for (const auto& [command, count] : others) add_count(out, "  " + command, count);
}

std::size_t total(const std::map<std::string, std::size_t, std::less<>>& written) {
  std::size_t sum = 0;
  for (const auto& [command, count] : written) sum += count;
  return sum;
}

}  // namespace

void count_read(ReplayTally& tally, std::int64_t date) {
  ++tally.read;
  // first_date is set only by the first read and last_date is overwritten on every read, so they
  // hold the first and last dates in recording order, not the minimum and maximum.
  if (!tally.first_date) tally.first_date = date;
  tally.last_date = date;
}

namespace {

// Counts one more of `command`, making its entry only the first time.
void count_command(std::map<std::string, std::size_t, std::less<>>& counts, std::string_view command) {
  if (const auto it = counts.find(command); it != counts.end()) ++it->second;
  else counts.emplace(command, 1);
}

}  // namespace

void count_handling(ReplayTally& tally, std::int64_t id, const HandlingOutcome& outcome) {
  if (outcome.watched) ++tally.watched;
  if (!outcome.written.empty()) {
    const std::string_view command = command_of(outcome.written);
    count_command(tally.written, command);
    // Grows the per-slot list until index slot-1 exists. An outcome with slot 0 counts only in the
    // overall commands.
    if (tally.written_by_slot.size() < outcome.slot) tally.written_by_slot.resize(outcome.slot);
    if (outcome.slot > 0) count_command(tally.written_by_slot[outcome.slot - 1], command);
  }
  // Ids are appended in handling order; the summary prints only the first failed_ids_shown of
  // them.
  if (!outcome.failure.empty()) tally.failed.push_back(id);
  if (!outcome.left_out_by.empty()) count_command(tally.left_out, outcome.left_out_by);
}

std::string replay_summary(const ReplayTally& tally, const std::string& name, const Slots& channels) {
  std::string out = "Replay of " + name + ":\n";
  add_count(out, "messages read", tally.read);
  // The date line appears only after at least one read, since both dates are set together on the
  // first read.
  if (tally.first_date && tally.last_date)
    add_line(out, "date range", local_time_stamp(*tally.first_date) + " to " + local_time_stamp(*tally.last_date));
  add_count(out, "handled as the channel's", tally.watched);
  add_count(out, "commands written", total(tally.written));
  add_commands(out, tally.written);
  // With several channels, each one's commands as well: each went to its own file.
  if (channels.size() > 1) {
    for (const Slot& slot : channels) {
      // A static empty map gives `written` something lasting to refer to when a slot never wrote
      // anything; such a slot prints 0 with no command lines.
      static const std::map<std::string, std::size_t, std::less<>> none;
      // Slot numbers start at 1, while written_by_slot starts at index 0.
      const std::size_t index = slot.number - 1;
      const auto& written = index < tally.written_by_slot.size() ? tally.written_by_slot[index] : none;
      add_count(out, "slot " + std::to_string(slot.number) + " (" + slot.signal_file + ")", total(written));
      add_commands(out, written);
    }
  }
  // What the slots' own rules left out, by the setting that did (only where one did).
  for (const auto& [setting, count] : tally.left_out)
    add_count(out, (setting.starts_with("IGNORE_WORDS") ? "ignored by " : "kept out by ") + setting, count);
  add_count(out, "failures", tally.failed.size());
  if (!tally.failed.empty()) {
    out.append("    message ids:");
    const std::size_t shown = std::min(tally.failed.size(), failed_ids_shown);
    for (std::size_t i = 0; i < shown; ++i) out.append(" ").append(std::to_string(tally.failed[i]));
    if (shown < tally.failed.size()) out.append(" and ").append(std::to_string(tally.failed.size() - shown)).append(" more");
    out.push_back('\n');
  }
  return out;
}

std::string chat_of(const RecordingFacts& facts) {
  // Returns "" when the chat is unknown, or when the facts give no name, no type and no id.
  if (!facts.chat_known || (facts.chat_name.empty() && facts.chat_type.empty() && !facts.chat_id)) return "";
  std::string chat = facts.chat_name.empty() ? "a chat" : "\"" + facts.chat_name + "\"";
  std::string details = facts.chat_type;
  // The comma is added only when a type comes before the id: "(bot_chat)", "(id 5)" or
  // "(personal_chat, id 5550001)".
  if (facts.chat_id) details.append(details.empty() ? "" : ", ").append("id ").append(std::to_string(*facts.chat_id));
  if (!details.empty()) chat.append(" (").append(details).append(")");
  return chat;
}

std::string chat_note(const RecordingFacts& facts, const std::string& name, const Slots& channels) {
  if (!facts.chat_known) return "";
  // An empty type counts as a channel, so an export without a type can only be warned about
  // through its id.
  const bool a_channel = facts.chat_type.empty() || std::ranges::find(channel_types, facts.chat_type) != std::end(channel_types);
  if (!a_channel)
    return name + " is the export of " + chat_of(facts) + ", which is no channel or group; its messages are replayed " +
           "as those of " + replayed_as(channels);
  // Whether the id matches is decided by slot_of_export_chat. No id means no warning here.
  if (facts.chat_id && channels.slot_of_export_chat(*facts.chat_id) == nullptr) {
    if (channels.size() == 1)
      return name + " is the export of " + chat_of(facts) + ", not of " + replayed_as(channels) +
             "; its messages are replayed as the channel's";
    return name + " is the export of " + chat_of(facts) + ", not of a watched channel; its messages are replayed as " +
           "those of " + replayed_as(channels);
  }
  return "";
}

std::string watched_channels_text(const Slots& channels) {
  if (channels.size() == 1) return channel_text(channels.front());
  std::string text;
  for (const Slot& slot : channels)
    text.append(slot.number > 1 ? ", " : "").append("slot ").append(std::to_string(slot.number)).append(" ").append(channel_text(slot));
  return text;
}

std::string local_dates_note(const std::string& name) {
  return name + " has no \"date_unixtime\" (an older export): its dates are read from \"date\" as local time "
                "of this computer; set TZ to the zone of the computer that exported it";
}

std::string no_messages_note(const ReplayTally& tally, const RecordingFacts& facts, const std::string& name) {
  if (tally.read > 0) return "";
  // An empty recording takes precedence over one holding only service entries; with one or more
  // messages read, the result is "".
  if (facts.empty) return name + " holds no messages: it is empty (was the export, or its copy, finished?)";
  if (facts.service_entries > 0)
    return name + " holds no messages, only " + std::to_string(facts.service_entries) +
           (facts.service_entries == 1 ? " service entry" : " service entries") + " (channel created, message pinned, ...)";
  return name + " holds no messages";
}
