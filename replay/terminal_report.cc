/*
 * Routes replay events to two streams: console lines go to out, and notes and error reports go to
 * err through tell, which flushes out and lifts the progress line first, then redraws it. The end
 * flushes out and clears the progress line for good before writing the summary.
 */
#include "replay/terminal_report.h"

TerminalReport::TerminalReport(std::ostream& out, std::ostream& err, Progress progress)
    : out_(out), err_(err), progress_(progress) {}

void TerminalReport::message_read(std::size_t read) { update_progress(progress_, read); }

void TerminalReport::note(std::string_view text) {
  std::string line = "signal-replay: ";
  line.append(text).push_back('\n');
  tell(line);
}

void TerminalReport::message_handled(const HandledMessage& handled) {
  out_ << handled.console;
  if (!handled.errors.empty()) tell(handled.errors);
}

void TerminalReport::replay_ended(const ReplayEnd& end) {
  out_.flush();
  clear_progress(progress_);
  err_ << end.summary;
  if (!end.error.empty()) err_ << end.error << "\n";
  else if (!end.closing_note.empty()) err_ << "signal-replay: " << end.closing_note << "\n";
}

void TerminalReport::tell(std::string_view text) {
  // Standard output and error may be the same terminal: what was printed before shows first.
  out_.flush();
  clear_progress(progress_);
  err_ << text << std::flush;
  draw_progress(progress_);
}
