// What a replay did, told on standard error when it ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "intake/event_handler.h"

/// The counts of one replay.
struct ReplayTally {
  std::size_t read = 0;     ///< messages the recording yielded
  std::size_t watched = 0;  ///< of them, handled as the watched channel's
  std::map<std::string, std::size_t, std::less<>> written;  ///< signal lines written, by command ("/open")
  std::vector<std::int64_t> failed;  ///< ids of the messages whose handling failed, in order
};

/// Adds what the handling of the message with id `id` did.
void count_handling(ReplayTally& tally, std::int64_t id, const HandlingOutcome& outcome);

/// The summary of a replay of `name`: one line per count, the commands in rule order, the ids
/// of the failed messages.
std::string replay_summary(const ReplayTally& tally, const std::string& name);
