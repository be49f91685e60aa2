// A recording of messages to replay, in whichever format it comes.
#pragma once

#include <istream>
#include <string>

#include "channels/slots.h"
#include "replay/recorded_messages.h"

/// Reads a recording of either format, told apart by its first non-blank line: a Telegram
/// Desktop export (a JSON object with a "messages" array, which spans many lines unless it was
/// squeezed onto one) or JSON lines (a message object a line, never with a "messages" key).
/// Reads `input` once from its start, without seeking, so standard input serves too, and takes
/// no more of a long first line than it needs to decide. Fills `facts`, when given, which must
/// outlive the reader. An export's messages go to its chat's slot among `channels`. Throws ReplayError, naming `name`, when the input fits neither: an HTML
/// export and UTF-16 text each say so and what to do.
RecordedMessages read_recording(std::istream& input, std::string name, const Slots& channels,
                                RecordingFacts* facts = nullptr, JsonParsing parsing = JsonParsing::fast);

/// The file to replay for `path`: the path itself, or for a folder (an export's) its
/// "result.json", in the system's own separators. Throws ReplayError when the folder holds
/// none, saying what to do when it holds an HTML export.
std::string recording_path(const std::string& path);
