// The replay itself: a recording read message by message, each handed to the reader as the live
// client would hand it over, and what came of it told to observers (the terminal, the page).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "intake/event_handler.h"
#include "replay/replay_summary.h"

/// One message handled, as the observers hear of it.
struct HandledMessage {
  const IncomingMessage& message;        ///< as the reader got it: its id, date, text and chat
  std::optional<std::int64_t> reply_to;  ///< the id it answers, as the recording says
  const HandlingOutcome& outcome;
  std::string_view console;  ///< the console lines its handling printed
  std::string_view errors;   ///< the error report of its handling, or ""
};

/// How a replay ended.
struct ReplayEnd {
  const ReplayTally& tally;
  const RecordingFacts& facts;
  std::string_view summary;       ///< the summary of the replay, as replay_summary gives it
  std::string_view error;         ///< why bad input stopped the replay early, or ""
  std::string_view closing_note;  ///< what is said after the summary (no messages at all), or ""
};

/// Hears what a replay does, in the order it happens.
class ReplayObserver {
 public:
  virtual ~ReplayObserver() = default;
  /// The recording yielded one more message, `read` so far; it is handled next.
  virtual void message_read(std::size_t /*read*/) {}
  /// A note on the recording as soon as it is known: not of a watched channel, local dates.
  virtual void note(std::string_view /*text*/) {}
  /// One message was handled.
  virtual void message_handled(const HandledMessage& handled) = 0;
  /// The replay is over: the whole recording was replayed, or bad input stopped it.
  virtual void replay_ended(const ReplayEnd& end) = 0;
};

/// Where the handlings of a replay go.
struct ReplaySetup {
  Slots slots = built_in_slots();  ///< JSON lines name their chat; an export goes to its slot
  const Clocks* clocks = &system_clocks();  ///< the console's time stamps
  std::function<void(const std::string& path, std::string_view line)> write = write_signal_file;
};

/// Replays the recording `input` (either format), called `name` in what is told, through the
/// reader's handler (EventHandler), and tells every observer, in turn, of each message and of the end. Returns
/// true when the whole recording was replayed, false when bad input stopped it.
bool replay_recording(std::istream& input, const std::string& name, std::span<ReplayObserver* const> observers,
                      const ReplaySetup& setup = {});
