// The review page as a replay's observer: a row for each message handled as a watched channel's,
// and the summary with the notes at the end (see review_page.h for the page itself).
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "replay/replay_loop.h"

class PageReport final : public ReplayObserver {
 public:
  /// Writes the start of the page of the recording `name` onto `page` at once.
  PageReport(std::ostream& page, std::string name, Slots channels = built_in_slots());

  /// Keeps the note for the page's summary.
  void note(std::string_view text) override;
  /// Writes the message's row, when it was handled as a watched channel's.
  void message_handled(const HandledMessage& handled) override;
  /// Writes the summary, the notes and the end of the page.
  void replay_ended(const ReplayEnd& end) override;

 private:
  std::ostream& page_;
  std::string name_;
  Slots channels_;
  std::vector<std::string> notes_;
  std::size_t rows_ = 0;
};
