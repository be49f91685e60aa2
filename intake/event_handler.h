// The one entry of the reader's logic: every new message the account sees comes through here.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "intake/kept_posts.h"
#include "intake/signal_file.h"
#include "intake/signal_file_handoff.h"
#include "channels/slots.h"
#include "messaging/incoming_message.h"
#include "platform/clocks.h"

/// Where a handling reports and writes; the reader uses the console, the operator's slots and the
/// program's clocks, tests swap in their own.
struct HandlerOutput {
  std::ostream& out;                    ///< console lines for the operator
  std::ostream& err;                    ///< error reports of failed handlings
  /// the slots that the client's messages name by number; a message of no slot is ignored
  Slots slots;
  /// the console's time stamps, and Telegram's time for the age of a post
  const Clocks& clocks;
  /// writes a signal line into the file at the path; throws when it cannot
  std::function<void(const std::string& path, std::string_view line)> write = write_signal_file;
  /// the operator must see every message at once; a replay into a file may leave it buffered
  bool flush_each_message = true;
  /// each slot's commands handed to an expert that takes them out of the file; none: a command
  /// is written over the previous one at once
  SignalFileHandoff* handoff = nullptr;
  /// an /open of a post older than this by Telegram's time is not written; zero: every one is
  std::chrono::seconds max_age{0};
  /// the posts whose edits are followed (SIGNAL_EDITS); none: an edit handed over does nothing
  KeptPosts* kept_posts = nullptr;
};

/// What one handling did, for its observers (the service's status, the replay) and for tests.
struct HandlingOutcome {
  bool watched = false;  ///< the message passed the channel filter
  std::string written;   ///< the signal line written, empty when none
  std::string failure;   ///< why the handling was ended, empty when it was not
  std::size_t slot = 0;  ///< the slot of its channel, counted from 1; 0 when not watched
  /// the console line of each rule that held, in the order they held, without its line feed
  std::vector<std::string> rules_held{};
  /// why the signal file could not be written (then also the `failure`), empty when it was
  /// written or nothing was to be written
  std::string write_failure{};
  /// what was said of a command or a post left out by a setting, as printed ("not written: ...",
  /// "Post ignored from: ..."), and the setting's key ("SYMBOLS_BLOCKED_2", "IGNORE_WORDS",
  /// "SIGNAL_MAX_AGE"); both empty when nothing was left out
  std::string left_out{};
  std::string left_out_by{};
  /// the command that this one replaced in the signal file before its expert took it out, as
  /// the error line says it (without its level and component); empty when none was lost
  std::string lost_command{};
  /// the command line as the rules made it, before the slot's own rules renamed its symbol;
  /// empty when they made none
  std::string made{};
};

/// Handles one message: keeps those of a watched channel, runs the reader rules in their order,
/// prints the console report and writes the resulting signal line into the signal file, with
/// the slot's own rules: a new post holding one of its ignored words is no signal, an /open of
/// a symbol its lists keep out is not written, and the symbol of a command written is the
/// broker's. A failed parse, fetch or file write ends this message's handling with a report on
/// `err`.
HandlingOutcome handle_message(const IncomingMessage& message, const HandlerOutput& output);

/// Hears the outcome of each message handled, once its console lines are printed and its signal
/// file is written (or could not be).
class HandlingObserver {
 public:
  virtual ~HandlingObserver() = default;
  /// `message` was handled, with `outcome`.
  virtual void handled(const IncomingMessage& message, const HandlingOutcome& outcome) = 0;
};

/// A handler as a program registers it with its client, called with one message: its output and
/// its observers are bound when the program makes it.
struct EventHandler {
  HandlerOutput output;
  std::vector<HandlingObserver*> observers;  ///< told in turn, after each handling
  /// handle_message on `output`; then every observer hears the outcome.
  void operator()(const IncomingMessage& message) const;
};
