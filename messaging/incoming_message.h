// The record of one new message, as every messaging client hands it to the reader.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

/// The kind of peer a message was sent to.
enum class PeerKind { peerChannel, peerChat, peerUser, other };

/// Where a message was sent: the kind of peer and its id (channel_id, chat_id or user id).
struct Destination {
  PeerKind kind = PeerKind::other;
  std::int64_t id = 0;
};

/// One new message. Of a replied-to message only `text` and `date` are used.
struct IncomingMessage {
  /// Plain text without formatting (the caption of a media message); empty when there is none.
  std::string text;
  Destination destination;
  /// Seconds since the Unix epoch, already rounded to the nearest whole second.
  std::int64_t date = 0;
  /// The message's id within its chat (TDLib's message id, or the export's "id"); 0 when unknown.
  std::int64_t id = 0;
  /// Fetches the message this one directly answers. Returns nothing when it is no reply (or
  /// the answered message is gone); throws ClientError when the fetch fails. Empty means no reply.
  std::function<std::optional<IncomingMessage>()> fetch_replied;
};
