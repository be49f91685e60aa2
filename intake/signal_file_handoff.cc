#include "intake/signal_file_handoff.h"

#include <filesystem>
#include <utility>

#include "platform/file_in_place.h"

namespace {

// The file's name alone, as the expert's folder shows it.
std::string file_name(const std::string& path) {
  const std::u8string name =
      std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size())).filename().u8string();
  return std::string(reinterpret_cast<const char*>(name.data()), name.size());
}

}  // namespace

SignalFileHandoff::SignalFileHandoff(const WatchedChannels& channels, std::chrono::seconds bound,
                                     std::function<Clock::time_point()> now, HandoffObserver* observer)
    : bound_(bound), now_(std::move(now)), observer_(observer) {
  const Clock::time_point start = now_();
  for (const WatchedChannel& channel : channels) {
    Slot& slot = slots_.emplace_back();
    slot.file = channel.signal_file;
    // Left from before the start: the expert may not have seen it yet.
    if (holds_bytes(slot.file)) slot.since = start;
  }
}

std::optional<SignalFileHandoff::Clock::time_point> SignalFileHandoff::held_until(std::size_t index) {
  Slot& slot = slots_.at(index);
  if (slot.since && !holds_bytes(slot.file)) slot.since.reset();  // taken out
  if (!slot.since || now_() >= *slot.since + bound_) {
    tell(index, false);
    return std::nullopt;
  }
  tell(index, true);
  return *slot.since + bound_;
}

std::string SignalFileHandoff::replacing(std::size_t index) const {
  const Slot& slot = slots_.at(index);
  if (!slot.since || !holds_bytes(slot.file)) return "";
  const std::string number = std::to_string(index + 1);
  const std::string command = slot.line.empty() ? "command left in " + file_name(slot.file) + " before the start"
                                                : "command \"" + slot.line + "\"";
  return "ERROR:intake:slot " + number + "'s " + command + " was not taken out" +
         (slot.line.empty() ? "" : " of " + file_name(slot.file)) + " within " + std::to_string(bound_.count()) +
         " seconds; it is replaced by the next";
}

void SignalFileHandoff::written(std::size_t index, const std::string& line) {
  Slot& slot = slots_.at(index);
  slot.since = now_();
  slot.line = line;
}

void SignalFileHandoff::tell(std::size_t index, bool waiting) {
  Slot& slot = slots_[index];
  if (slot.waiting == waiting) return;
  slot.waiting = waiting;
  if (observer_ != nullptr) observer_->expert_wait(index + 1, waiting ? slot.since : std::nullopt);
}
