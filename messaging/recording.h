// A recording of messages to replay, in whichever format it comes.
#pragma once

#include <istream>
#include <string>

#include "messaging/replay_client.h"

/// Reads a recording of either format, told apart by its first non-blank line: a Telegram
/// Desktop export (a JSON object with a "messages" array, which spans many lines unless it was
/// squeezed onto one) or JSON lines (a message object a line, never with a "messages" key).
/// Reads `input` once from its start, without seeking, so standard input serves too. Throws
/// ReplayError, naming `name`, when the first line fits neither.
RecordedMessages read_recording(std::istream& input, std::string name);
