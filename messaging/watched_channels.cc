#include "messaging/watched_channels.h"

std::optional<std::size_t> slot_of(const WatchedChannels& channels, const Destination& destination) {
  if (destination.kind != PeerKind::peerChannel && destination.kind != PeerKind::peerChat) return std::nullopt;
  for (std::size_t i = 0; i < channels.size(); ++i)
    if (channels[i].id == destination.id) return i;
  return std::nullopt;
}

std::optional<std::size_t> slot_of_export_chat(const WatchedChannels& channels, std::int64_t chat_id) {
  // Until 2021 Telegram Desktop wrote a chat's "id" with its kind above the low 32 bits: a
  // group's or channel's number plus 2^33.
  constexpr std::int64_t low_bits = std::int64_t{1} << 32;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const std::int64_t id = channels[i].id;
    if (chat_id == id || (id < low_bits && chat_id == 2 * low_bits + id)) return i;
  }
  return std::nullopt;
}
