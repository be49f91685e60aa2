// A messaging client that plays recorded messages instead of talking to Telegram.
#pragma once

#include <memory>

#include "channels/slots.h"
#include "messaging/client.h"
#include "replay/recorded_messages.h"

/// A client that delivers the recorded messages, in order, during run_until_disconnected and
/// returns when they are used up; each is handled before the next one is asked for, with the
/// slot of `slots` that its destination names (which must outlive the client). A reply's fetch
/// yields the earlier recorded message with that id, or nothing. A repeated id is a ReplayError.
std::unique_ptr<MessagingClient> open_replay_client(RecordedMessages messages, const Slots& slots);
