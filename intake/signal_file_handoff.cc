/*
 * Tracks, for each slot, when its last command was written and whether its signal file still holds
 * bytes. held_until turns that into how long the slot's next message waits. replacing words the
 * error for a command that would be overwritten, and written restarts the bound. tell passes only
 * changes of the waiting state on to the observer. Slots are numbered from 1 and stored at index
 * slot - 1.
 */
#include "intake/signal_file_handoff.h"

#include <filesystem>
#include <utility>

#include "platform/file_in_place.h"
#include "platform/utf8_path.h"

namespace {

// The file's name alone, as the expert's folder shows it.
std::string file_name(const std::string& path) {
  // Only the last path component, so a report names "CHANNEL_02.txt" and not the whole path.
  return utf8_of_path(path_of_utf8(path).filename());
}

}  // namespace

SignalFileHandoff::SignalFileHandoff(const Slots& slots, std::chrono::seconds bound, const Clocks& clocks,
                                     HandoffObserver* observer)
    : bound_(bound), clocks_(clocks), observer_(observer) {
  // One start time serves every slot, so a command left from before counts its bound from
  // construction: started at 100 s with a 60 s bound, it is held until 160 s.
  const Clock::time_point start = clocks_.now();
  for (const Slot& slot : slots) {
    Waiting& file = files_.emplace_back();
    file.path = slot.signal_file;
    // Left from before the start: the expert may not have seen it yet.
    if (holds_bytes(file.path)) file.since = start;
  }
}

// at() throws std::out_of_range for a slot past the count, and for slot 0, whose index wraps
// around.
SignalFileHandoff::Waiting& SignalFileHandoff::file_of(std::size_t slot) { return files_.at(slot - 1); }
const SignalFileHandoff::Waiting& SignalFileHandoff::file_of(std::size_t slot) const { return files_.at(slot - 1); }

std::optional<SignalFileHandoff::Clock::time_point> SignalFileHandoff::held_until(std::size_t slot) {
  Waiting& file = file_of(slot);
  // A missing or empty file clears since, so replacing then returns "" and no error is said.
  if (file.since && !holds_bytes(file.path)) file.since.reset();  // taken out
  // The hold ends exactly at since + bound: written at 0 with 30 s, held at 29 s and free at 30 s.
  // Past the bound, since is kept so replacing can still name the lost command.
  if (!file.since || clocks_.now() >= *file.since + bound_) {
    tell(slot, false);
    return std::nullopt;
  }
  tell(slot, true);
  return *file.since + bound_;
}

std::string SignalFileHandoff::replacing(std::size_t slot) const {
  const Waiting& file = file_of(slot);
  if (!file.since || !holds_bytes(file.path)) return "";
  const std::string command = file.line.empty() ? "command left in " + file_name(file.path) + " before the start"
                                                : "command \"" + file.line + "\"";
  return "ERROR:intake:slot " + std::to_string(slot) + "'s " + command + " was not taken out" +
         (file.line.empty() ? "" : " of " + file_name(file.path)) + " within " + std::to_string(bound_.count()) +
         " seconds; it is replaced by the next";
}

void SignalFileHandoff::written(std::size_t slot, const std::string& line) {
  Waiting& file = file_of(slot);
  // The bound restarts from this write, and the previous command's line is dropped.
  file.since = clocks_.now();
  file.line = line;
}

void SignalFileHandoff::tell(std::size_t slot, bool waiting) {
  Waiting& file = file_of(slot);
  // Repeated calls in the same state stay silent, so the observer hears each wait once as it
  // begins and once as it ends.
  if (file.waiting == waiting) return;
  file.waiting = waiting;
  if (observer_ != nullptr) observer_->expert_wait(slot, waiting ? file.since : std::nullopt);
}
