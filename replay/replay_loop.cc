#include "replay/replay_loop.h"

#include <ostream>
#include <streambuf>

#include "replay/recording.h"
#include "replay/replay_client.h"

namespace {

// What one handling prints, kept in a string that is emptied for the next one without giving its
// room back (an ostringstream's str("") would, and grow it again, message by message).
class HandlingText final : public std::streambuf {
 public:
  std::string_view view() const { return text_; }
  void clear() { text_.clear(); }

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) text_.push_back(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    text_.append(text, static_cast<std::size_t>(count));
    return count;
  }

 private:
  std::string text_;
};

// Hears each handling and tells the replay's observers of it: counted, with the answered id the
// recording gives and the console lines and error report that it printed.
class Telling final : public HandlingObserver {
 public:
  Telling(std::span<ReplayObserver* const> observers, ReplayTally& tally, const std::optional<std::int64_t>& reply_to,
          HandlingText& console, HandlingText& errors)
      : observers_(observers), tally_(tally), reply_to_(reply_to), console_(console), errors_(errors) {}

  void handled(const IncomingMessage& message, const HandlingOutcome& outcome) override {
    count_handling(tally_, message.id, outcome);
    const HandledMessage handled{message, reply_to_, outcome, console_.view(), errors_.view()};
    for (ReplayObserver* observer : observers_) observer->message_handled(handled);
    console_.clear();
    errors_.clear();
  }

 private:
  std::span<ReplayObserver* const> observers_;
  ReplayTally& tally_;
  const std::optional<std::int64_t>& reply_to_;
  HandlingText& console_;
  HandlingText& errors_;
};

}  // namespace

bool replay_recording(std::istream& input, const std::string& name, std::span<ReplayObserver* const> observers,
                      const ReplaySetup& setup) {
  ReplayTally tally;
  RecordingFacts facts;
  // A handling's console lines and error reports are taken here first, so that each observer
  // shows them its own way (the terminal between redraws of its progress line).
  HandlingText console_text;
  HandlingText error_text;
  std::ostream console(&console_text);
  std::ostream errors(&error_text);
  // A replay goes into a file or a pipe: no need to flush the console after every message.
  const HandlerOutput output{console, errors, setup.slots, *setup.clocks, setup.write, false};
  const auto tell = [&](const std::string& note) {
    for (ReplayObserver* observer : observers) observer->note(note);
  };
  bool chat_told = false;
  bool dates_told = false;
  // The client handles each message before it reads the next. The message tells how to fetch
  // what it answers; which id that is, only the recording tells.
  std::optional<std::int64_t> reply_to;
  Telling telling(observers, tally, reply_to, console_text, error_text);
  std::string bad_input;
  try {
    RecordedMessages recorded = read_recording(input, name, setup.slots, &facts);
    const auto client = open_replay_client([&]() {
      std::optional<RecordedMessage> next = recorded();
      if (!chat_told && facts.chat_known) {
        chat_told = true;
        if (const std::string note = chat_note(facts, name, setup.slots); !note.empty()) tell(note);
      }
      if (!dates_told && facts.local_dates) {
        dates_told = true;
        tell(local_dates_note(name));
      }
      if (next) {
        reply_to = next->reply_to;
        count_read(tally, next->message.date);
        for (ReplayObserver* observer : observers) observer->message_read(tally.read);
      }
      return next;
    }, setup.slots);
    client->register_message_handler(EventHandler{output, {&telling}});
    client->start("");
    client->run_until_disconnected();
  } catch (const ReplayError& error) {
    bad_input = error.what();
  }
  const std::string summary = replay_summary(tally, name, setup.slots);
  const std::string closing_note = bad_input.empty() ? no_messages_note(tally, facts, name) : "";
  const ReplayEnd end{tally, facts, summary, bad_input, closing_note};
  for (ReplayObserver* observer : observers) observer->replay_ended(end);
  return bad_input.empty();
}
