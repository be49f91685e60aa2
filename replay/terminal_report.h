// What a replay shows where it was started: the console lines on standard output, the error
// reports, the notes and the summary on standard error, with the progress line of a long replay.
#pragma once

#include <ostream>

#include "replay/progress.h"
#include "replay/replay_loop.h"

class TerminalReport final : public ReplayObserver {
 public:
  /// Reports console lines on `out` and all else on `err`; `progress` draws on standard error.
  TerminalReport(std::ostream& out, std::ostream& err, Progress progress = {});

  /// Moves the progress line on.
  void message_read(std::size_t read) override;
  /// Writes "signal-replay: " and the note.
  void note(std::string_view text) override;
  /// Writes the handling's console lines, then its error report.
  void message_handled(const HandledMessage& handled) override;
  /// Writes the summary, then the error or the closing note.
  void replay_ended(const ReplayEnd& end) override;

 private:
  /// Writes `text` on `err`, after what `out` holds and with the progress line out of the way.
  void tell(std::string_view text);

  std::ostream& out_;
  std::ostream& err_;
  Progress progress_;
};
