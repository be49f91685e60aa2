// The watched channels, one table built once from the settings and passed down: which slot a
// message's destination or an export's chat belongs to, and the chats the client keeps open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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

/// The slots, slot 1 first. A slot is looked up by its index in the table: 0 for slot 1, and so
/// on; what the operator reads ("slot N") is the index plus 1.
using WatchedChannels = std::vector<WatchedChannel>;

/// The index of the slot whose channel, or basic group, `destination` is; nothing for any other
/// chat (a user, a secret chat, an id no slot has).
std::optional<std::size_t> slot_of(const WatchedChannels& channels, const Destination& destination);

/// The index of the slot whose channel an export's chat "id" names, in today's form or in the
/// form of exports made before 2021 (the number plus 2^33); nothing for any other chat.
std::optional<std::size_t> slot_of_export_chat(const WatchedChannels& channels, std::int64_t chat_id);
