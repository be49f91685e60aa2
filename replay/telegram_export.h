// A chat's history as Telegram Desktop exports it ("Export chat history", format JSON): the file
// result.json, one object whose "messages" array holds the chat's messages, oldest first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "channels/slots.h"
#include "replay/recorded_messages.h"

/// Reads a Telegram Desktop single-chat export in one pass, one message at a time, and yields its
/// "message" entries as posts of the watched channel of its chat among `channels` (slot 1's when
/// it is of none); service entries are skipped. A message's
/// text (a media message's caption) is its "text", a string or an array of strings and objects
/// with a "text" string, joined; its date is "date_unixtime", or in older exports that lack it
/// "date" taken as local time; "reply_to_message_id" is the reply, except that a reply to another
/// chat's message (with "reply_to_peer_id") answers nothing here. `head` is text already taken
/// from the start of `input`. The export's chat and what else it tells go into `facts`, when
/// given, which must outlive the reader. Throws ReplayError naming `name`, the line and the
/// column, and the message id where one is known.
RecordedMessages read_telegram_export(std::istream& input, std::string name, const Slots& channels,
                                      std::string head = {}, RecordingFacts* facts = nullptr,
                                      JsonParsing parsing = JsonParsing::fast);
