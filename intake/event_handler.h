// The one entry of the reader's logic: every new message the account sees comes through here.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

#include "intake/signal_file.h"
#include "messaging/incoming_message.h"

/// Where a handling reports and writes; the reader uses the console, the signal file in the
/// working directory and the local clock, tests swap in their own.
struct HandlerOutput {
  std::ostream& out;                    ///< console lines for the operator
  std::ostream& err;                    ///< error reports of failed handlings
  std::string signal_file;              ///< path of the file the expert reads
  std::function<std::string()> clock;   ///< the time stamp "now"
  /// writes a signal line into the file at the path; throws when it cannot
  std::function<void(const std::string& path, std::string_view line)> write = write_signal_file;
  /// the operator must see every message at once; a replay into a file may leave it buffered
  bool flush_each_message = true;
};

/// What one handling did, for the replay's summary and for tests.
struct HandlingOutcome {
  bool watched = false;  ///< the message passed the channel filter
  std::string written;   ///< the signal line written, empty when none
  std::string failure;   ///< why the handling was ended, empty when it was not
};

/// Handles one message: filters the watched channel, runs the reader rules in their order,
/// prints the console report and writes the resulting signal line into the signal file.
/// A failed parse, fetch or file write ends this message's handling with a report on `err`.
HandlingOutcome handle_message(const IncomingMessage& message, const HandlerOutput& output);

/// handle_message on standard output and error, `signalFile1` and the local clock.
void my_event_handler(const IncomingMessage& message);
