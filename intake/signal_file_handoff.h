// The hand-over of each command to its expert, for an expert that takes every command out of
// the signal file (deletes or empties it) once it has acted on it: a slot's next command is
// written only once the file is taken out, or once the bound has passed since the previous one
// was written. The reader only looks at whether the file exists and at its size.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "channels/slots.h"
#include "messaging/client.h"
#include "platform/clocks.h"

/// Hears when a slot begins and ends waiting for its expert, for the service's status.
class HandoffObserver {
 public:
  using Clock = std::chrono::steady_clock;
  virtual ~HandoffObserver() = default;
  /// Slot `slot` (counted from 1) holds a message back until its expert takes the command
  /// written at `since`; with nothing, it holds none back any more.
  virtual void expert_wait(std::size_t slot, std::optional<Clock::time_point> since) = 0;
};

class SignalFileHandoff final : public HandOverGate {
 public:
  using Clock = std::chrono::steady_clock;

  /// The hand-over for `slots`, each command waiting at most `bound` for its expert, on the
  /// steady clock of `clocks`. A signal file that holds a command already counts as not taken
  /// out, since now. `observer`, when given, hears the waits.
  SignalFileHandoff(const Slots& slots, std::chrono::seconds bound, const Clocks& clocks, HandoffObserver* observer = nullptr);

  /// Nothing once slot `slot`'s file (slots are numbered from 1) is taken out (missing or
  /// empty) or the bound has passed since its last command; otherwise the end of the bound.
  std::optional<Clock::time_point> held_until(std::size_t slot) override;

  /// Before a command of slot `slot` is written: the error report (without its line end) when
  /// the file still holds the previous command, which its expert then never gets; else "".
  std::string replacing(std::size_t slot) const;

  /// A command of slot `slot`, `line`, was written into its file just now.
  void written(std::size_t slot, const std::string& line);

 private:
  // A slot's signal file as the hand-over watches it.
  struct Waiting {
    std::string path;
    std::optional<Clock::time_point> since;  // the command in the file, not taken out yet
    std::string line;                        // that command; empty when it was there at the start
    bool waiting = false;                    // a message is held back, as the observer heard
  };

  void tell(std::size_t slot, bool waiting);

  Waiting& file_of(std::size_t slot);
  const Waiting& file_of(std::size_t slot) const;

  std::vector<Waiting> files_;  // by the slot's index
  std::chrono::seconds bound_;
  const Clocks& clocks_;
  HandoffObserver* observer_;
};
