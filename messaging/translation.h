// TDLib's message objects as the reader's records.
#pragma once

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "channels/slot_chats.h"
#include "messaging/chats.h"
#include "messaging/incoming_message.h"
#include "messaging/td_message.h"

/// A translated message, and whether (and how) the post it answers is to be fetched.
struct Translated {
  IncomingMessage message;  ///< without its fetch, which the client adds
  /// the reply's chat and own message id, for getRepliedMessage; nothing when no fetch is due
  std::optional<std::pair<std::int64_t, std::int64_t>> reply;
};

/// `message` (a TDLib message) as the reader's record, `where` being its chat's destination and
/// `slot` the watched slot that the client found its chat to speak for (none for a chat no slot
/// watches): text, destination, slot, date and id. A message of the supergroup that a watched
/// basic group became carries the group's destination. Only a message of a watched chat that
/// replies within its own chat (after an upgrade, also to a post of the old group) gets a fetch.
Translated translate_message(const TdMessage& message, const Destination& where, const SlotChat* slot);

/// The answer to getRepliedMessage as a record (text, date, id; destination from `table`).
IncomingMessage replied_message(const nlohmann::json& message, const ChatTable& table);
