// The one entry of the reader's logic: every new message the account sees comes through here.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "intake/signal_file.h"
#include "messaging/incoming_message.h"
#include "messaging/watched_channels.h"

/// The built-in slots, slot 1 first, with their signal files in the working directory.
WatchedChannels built_in_channels();

/// Where a handling reports and writes; the reader uses the console, the built-in slots and the
/// local clock, tests swap in their own.
struct HandlerOutput {
  std::ostream& out;                    ///< console lines for the operator
  std::ostream& err;                    ///< error reports of failed handlings
  WatchedChannels channels;  ///< the slots; a message of any other chat is ignored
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
  std::size_t slot = 0;  ///< the slot of its channel, counted from 1; 0 when not watched
  /// the console line of each rule that held, in the order they held, without its line feed
  std::vector<std::string> rules_held{};
};

/// Handles one message: keeps those of a watched channel, runs the reader rules in their order,
/// prints the console report and writes the resulting signal line into the signal file.
/// A failed parse, fetch or file write ends this message's handling with a report on `err`.
HandlingOutcome handle_message(const IncomingMessage& message, const HandlerOutput& output);

/// Where the reader's handler reports: the console, and whoever wants to hear each outcome.
struct ReaderConsole {
  HandlerOutput output;  ///< standard output and error, the built-in slots and the local clock
  std::function<void(const HandlingOutcome&)> handled;  ///< null: nobody
};

/// The reader's console, set up once at start-up before the first message.
ReaderConsole& reader_console();

/// handle_message on the reader's console; then tells `reader_console().handled`, if set.
void my_event_handler(const IncomingMessage& message);
