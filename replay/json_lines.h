// Recordings as JSON lines: one message object a line.
#pragma once

#include <istream>
#include <string>

#include "replay/recorded_messages.h"

/// Reads JSON lines, one message a line, blank lines ignored:
/// {"id": 17, "date": 1700000000, "peer": {"type": "channel", "id": 1385294675},
///  "text": "...", "reply_to": 12}
/// `name` is used in error messages; `head` holds text already taken from the start of
/// `input`, read before it.
RecordedMessages read_json_lines(std::istream& input, std::string name, std::string head = {},
                                 JsonParsing parsing = JsonParsing::fast);
