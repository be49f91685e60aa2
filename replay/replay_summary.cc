#include "replay/replay_summary.h"

#include <string_view>

#include "signals/signal_line.h"

namespace {

// In the order of the reader rules that write them.
constexpr std::string_view commands[] = {open_command,      close_command,          closehalf_command,
                                         closehalfbe_command, closepartial_command, closepartialbe_command,
                                         update_command,    breakeven_command,      delete_command};

std::string_view command_of(std::string_view line) { return line.substr(0, line.find(' ')); }

void add_count(std::string& out, std::string_view label, std::size_t count) {
  out.append("  ").append(label).append(":");
  out.append(label.size() < 25 ? 25 - label.size() : 1, ' ').append(std::to_string(count)).push_back('\n');
}

}  // namespace

void count_handling(ReplayTally& tally, std::int64_t id, const HandlingOutcome& outcome) {
  if (outcome.watched) ++tally.watched;
  if (!outcome.written.empty()) ++tally.written[std::string(command_of(outcome.written))];
  if (!outcome.failure.empty()) tally.failed.push_back(id);
}

std::string replay_summary(const ReplayTally& tally, const std::string& name) {
  std::string out = "Replay of " + name + ":\n";
  add_count(out, "messages read", tally.read);
  add_count(out, "handled as the channel's", tally.watched);
  std::size_t written = 0;
  for (const auto& [command, count] : tally.written) written += count;
  add_count(out, "commands written", written);
  std::map<std::string, std::size_t, std::less<>> others = tally.written;
  for (const std::string_view literal : commands) {
    const auto it = others.find(command_of(literal));
    if (it == others.end()) continue;
    add_count(out, "  " + it->first, it->second);
    others.erase(it);
  }
  for (const auto& [command, count] : others) add_count(out, "  " + command, count);
  add_count(out, "failures", tally.failed.size());
  if (!tally.failed.empty()) {
    out.append("    message ids:");
    for (const std::int64_t id : tally.failed) out.append(" ").append(std::to_string(id));
    out.push_back('\n');
  }
  return out;
}
