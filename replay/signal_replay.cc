// signal-replay: feeds recorded messages (a Telegram Desktop export or JSON lines) through the
// reader exactly as the live client would, printing the reader's console lines and writing the
// signal file in the working directory; a summary of the replay goes to standard error, and
// with --report PAGE.html also onto a review page beside every message handled.
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "intake/event_handler.h"
#include "intake/time_stamp.h"
#include "replay/recording.h"
#include "replay/progress.h"
#include "replay/replay_summary.h"
#include "replay/review_page.h"
#include "settings.h"

namespace {

constexpr const char* usage =
    "usage: signal-replay [--report PAGE.html] FILE   (FILE - reads standard input; an export's folder, its result.json)\n";

bool is_same_file(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::optional<std::string> page_path;
  if (args.size() == 3 && args[0] == "--report") {
    page_path = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() != 1 || args[0].starts_with("--")) {
    std::cerr << usage;
    return 2;
  }
  std::string path = args[0];
  std::ifstream file;
  if (path != "-") {
    try {
      path = recording_path(path);
    } catch (const ReplayError& error) {
      std::cerr << "signal-replay: " << error.what() << "\n";
      return 2;
    }
    file.open(path, std::ios::binary);
    if (!file) {
      std::cerr << "signal-replay: cannot open " << path << "\n";
      return 2;
    }
  }
  std::istream& input = path == "-" ? std::cin : file;
  const std::string name = path == "-" ? "stdin" : path;

  // The page is opened before anything is replayed, and never over the recording it reports on.
  std::ofstream page;
  if (page_path) {
    if (path != "-" && is_same_file(*page_path, path)) {
      std::cerr << "signal-replay: the review page " << *page_path << " would overwrite the recording " << path << "\n";
      return 2;
    }
    errno = 0;
    page.open(*page_path, std::ios::binary | std::ios::trunc);
    if (!page) {
      std::cerr << "signal-replay: cannot write the review page " << *page_path
                << (errno ? ": " + std::generic_category().message(errno) : std::string()) << "\n";
      return 2;
    }
    write_page_start(page, name);
  }

  ReplayTally tally;
  RecordingFacts facts;
  std::vector<std::string> notes;
  Progress progress = progress_for(path, file);
  // A handling's console lines and error reports are taken here first, for the page, and then
  // passed on in the order they were written.
  std::ostringstream console;
  std::ostringstream held;
  // A replay goes into a file or a pipe: no need to flush the console after every message.
  const HandlerOutput output{console, held, built_in_channels(), time_stamp, write_signal_file, false};
  const auto tell = [&](const std::string& note) {
    notes.push_back(note);
    std::cout.flush();
    clear_progress(progress);
    std::cerr << "signal-replay: " << note << "\n" << std::flush;
    draw_progress(progress);
  };
  bool chat_told = false;
  bool dates_told = false;
  // The replay client handles each message before it reads the next; the message tells how to
  // fetch what it answers, the recording which id that is.
  std::optional<std::int64_t> reply_to;
  std::string bad_input;
  try {
    RecordedMessages recorded = read_recording(input, name, &facts);
    const auto client = open_replay_client([&]() {
      std::optional<RecordedMessage> next = recorded();
      if (!chat_told && facts.chat_known) {
        chat_told = true;
        if (const std::string note = chat_note(facts, name); !note.empty()) tell(note);
      }
      if (!dates_told && facts.local_dates) {
        dates_told = true;
        tell(local_dates_note(name));
      }
      if (next) {
        reply_to = next->reply_to;
        count_read(tally, next->message.date);
        update_progress(progress, tally.read);
      }
      return next;
    });
    client->register_message_handler([&](const IncomingMessage& message) {
      const HandlingOutcome outcome = handle_message(message, output);
      count_handling(tally, message.id, outcome);
      std::cout << console.view();
      if (page_path && outcome.watched)
        write_page_row(page, {tally.watched - 1, message.date, message.id, reply_to, message.text, outcome,
                              output.channels.size() > 1});
      console.str("");
      if (held.tellp() > 0) {
        std::cout.flush();
        clear_progress(progress);
        std::cerr << held.view() << std::flush;
        held.str("");
        draw_progress(progress);
      }
    });
    client->start("");
    client->run_until_disconnected();
  } catch (const ReplayError& error) {
    bad_input = error.what();
  }
  std::cout.flush();
  clear_progress(progress);
  const std::string summary = replay_summary(tally, name);
  std::cerr << summary;
  if (!bad_input.empty()) {
    std::cerr << bad_input << "\n";
  } else if (const std::string note = no_messages_note(tally, facts, name); !note.empty()) {
    notes.push_back(note);
    std::cerr << "signal-replay: " << note << "\n";
  }
  if (page_path) {
    std::size_t commands = 0;
    for (const auto& [command, count] : tally.written) commands += count;
    write_page_end(page, {name, summary, chat_of(facts), notes, bad_input, tally.watched, commands, tally.failed.size()});
    page.close();
    if (!page) {
      std::cerr << "signal-replay: writing the review page " << *page_path << " failed\n";
      return 2;
    }
  }
  return bad_input.empty() ? 0 : 2;
}
