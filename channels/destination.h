// Where a message was sent, as every messaging client tells it: the kind of peer and its id.
#pragma once

#include <cstdint>

/// The kind of peer a message was sent to.
enum class PeerKind { peerChannel, peerChat, peerUser, other };

/// Where a message was sent: the kind of peer and its id (channel_id, chat_id or user id).
struct Destination {
  PeerKind kind = PeerKind::other;
  std::int64_t id = 0;
};
