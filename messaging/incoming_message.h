// The record of one new message, as every messaging client hands it to the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "channels/destination.h"

/// One new message. Of a replied-to message only `text` and `date` are used.
struct IncomingMessage {
  /// Plain text without formatting (the caption of a media message); empty when there is none.
  std::string text;
  Destination destination;
  /// The number of the watched slot its chat speaks for, found once by the client that took the
  /// message in (a supergroup that a watched basic group became speaks for the group's slot);
  /// 0 for a chat no slot watches.
  std::size_t slot = 0;
  /// Seconds since the Unix epoch, already rounded to the nearest whole second.
  std::int64_t date = 0;
  /// The message's id within its chat (TDLib's message id, or the export's "id"); 0 when unknown.
  std::int64_t id = 0;
  /// Set for an edit of the message `id` (its `text` the new one): when it was edited, seconds
  /// since the Unix epoch; `date` is that too. Nothing for a new message.
  std::optional<std::int64_t> edited{};
  /// Fetches the message this one directly answers. Returns nothing when it is no reply (or
  /// the answered message is gone); throws ClientError when the fetch fails. Empty means no reply.
  std::function<std::optional<IncomingMessage>()> fetch_replied;
};
