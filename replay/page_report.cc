/*
 * Turns a replay's events into the review page. The constructor writes the page's start at once,
 * and each message handled as a watched channel's adds a numbered row. Notes are kept until
 * replay_ended writes the summary, the notes and the page's end.
 */
#include "replay/page_report.h"

#include <utility>

#include "replay/review_page.h"

PageReport::PageReport(std::ostream& page, std::string name, Slots channels)
    : page_(page), name_(std::move(name)), channels_(std::move(channels)) {
  write_page_start(page_, name_);
}

void PageReport::note(std::string_view text) { notes_.emplace_back(text); }

void PageReport::message_handled(const HandledMessage& handled) {
  if (!handled.outcome.watched) return;
  const IncomingMessage& message = handled.message;
  // rows_ counts up from 0; the last field is whether more than one slot is configured.
  write_page_row(page_, {rows_++, message.date, message.id, handled.reply_to, message.text, handled.outcome,
                         channels_.size() > 1});
}

void PageReport::replay_ended(const ReplayEnd& end) {
  if (!end.closing_note.empty()) notes_.emplace_back(end.closing_note);
  std::size_t commands = 0;
  // Sums the counts of all written commands, e.g. counts of 3 and 1 give 4.
  for (const auto& [command, count] : end.tally.written) commands += count;
  write_page_end(page_, {name_, end.summary, chat_of(end.facts), notes_, end.error, end.tally.watched, commands,
                         end.tally.failed.size(), channels_});
}
