// TDLib's new messages the quick way. A channel post comes as a large updateNewMessage (sender,
// entities, interaction info, ...) of which the client reads a few fields; nlohmann-json would
// build a node for every one of them. One pass over the text checks it as nlohmann-json would and
// reads what the client uses straight into its record: the message's id, chat, date, scheduling
// and reply, and its content's kind, text or caption and upgrade ids. Anything that is no
// updateNewMessage, or that the general way might read differently, goes the general way.
#pragma once

#include <cstdint>
#include <optional>

#include "messaging/td_message.h"

/// A new message's update as the router and the client read it.
struct QuickMessage {
  std::int64_t client_id = 0;  ///< the instance it came from ("@client_id")
  TdMessage message;
};

/// `raw` (an event as TDLib handed it out) as the router and the client would read it after a
/// full parse; nothing when it must go the general way (any other event, an answer with an
/// "@extra", a message that is no object, a number with a fraction where a whole one is read).
std::optional<QuickMessage> quick_new_message(const char* raw);
