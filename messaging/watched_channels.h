// The watched channels, one table built once from the settings and passed down: which slot a
// message's destination or an export's chat belongs to, and the ids the client keeps open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "messaging/incoming_message.h"

/// One watched channel (a slot): the id its messages carry, its name in the console lines, and
/// the path of the file its expert reads.
struct WatchedChannel {
  std::int64_t id = 0;
  std::string name;
  std::string signal_file;
};

/// The slots, slot 1 first.
using WatchedChannels = std::vector<WatchedChannel>;

/// The slot (counted from 1) whose channel, or basic group, `destination` is; 0 for none.
std::size_t slot_of(const WatchedChannels& channels, const Destination& destination);

/// The slot (counted from 1) whose channel an export's chat "id" names, in today's form or in the
/// form of exports made before 2021 (the number plus 2^33); 0 for none.
std::size_t slot_of_export_chat(const WatchedChannels& channels, std::int64_t chat_id);

/// The slots' ids, slot 1 first.
std::vector<std::int64_t> channel_ids(const WatchedChannels& channels);
