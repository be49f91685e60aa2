// What a recording reader yields: the recorded messages one at a time, what the recording tells
// of itself, and the error of bad input. The readers (JSON lines, Telegram Desktop exports) give
// these; the replay client plays them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "messaging/client.h"

/// One message as a recording holds it.
struct RecordedMessage {
  IncomingMessage message;  ///< with its id, without its fetch; the replay client adds it
  std::optional<std::int64_t> reply_to;
  /// the recording's name and the message's line in it, shared by all its messages
  std::shared_ptr<const std::string> recording;
  std::size_t line = 0;
  /// Its place in the recording for error messages ("file.jsonl:12"), made only when asked for.
  std::string where() const { return (recording ? *recording : std::string()) + ":" + std::to_string(line); }
};

/// Yields the recording's messages in order, then nothing. Throws ReplayError on bad input.
using RecordedMessages = std::function<std::optional<RecordedMessage>()>;

/// What a recording tells about itself beside its messages; its reader fills this in as it goes.
struct RecordingFacts {
  bool empty = false;        ///< the input holds nothing but white space
  bool chat_known = false;   ///< an export's top object was read up to its "messages"
  std::string chat_type;     ///< the export's "type" ("public_channel", "personal_chat", ...), or ""
  std::string chat_name;     ///< the export's "name", or ""
  std::optional<std::int64_t> chat_id;  ///< the export's "id"
  bool local_dates = false;  ///< a date was taken from "date" as local time, for want of "date_unixtime"
  std::size_t service_entries = 0;  ///< entries of the export that are no message
};

/// Bad input in a recording; what() says where ("result.json:12: expected ...").
class ReplayError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// How a recording reader parses its JSON: by simdjson where the values are plain and by
/// nlohmann-json for all else, or by nlohmann-json alone. Both give the same messages and the same
/// errors; the second is there for the tests and the fuzz target that hold the first to that.
enum class JsonParsing { fast, general };
