// signal-replay: feeds recorded messages (a Telegram Desktop export or JSON lines) through the
// reader exactly as the live client would, printing the reader's console lines and writing the
// signal file in the working directory; a summary of the replay goes to standard error.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <system_error>

#include "intake/event_handler.h"
#include "intake/time_stamp.h"
#include "messaging/recording.h"
#include "replay/replay_summary.h"
#include "replay/terminal.h"
#include "settings.h"

namespace {

// Smaller files replay in a blink; a progress indicator would only flicker.
constexpr std::uintmax_t progress_from_size = std::uintmax_t{16} << 20;
// How often the file position is asked for, in messages.
constexpr std::size_t progress_every = 512;

/// The progress indicator: a line on standard error that is rewritten in place.
struct Progress {
  std::ifstream* file = nullptr;  // null: no indicator
  std::uintmax_t size = 0;
  int percent = -1;               // of the file read, as last asked
  bool on_screen = false;
};

/// An indicator only for a large file whose replay is watched on a terminal; when standard
/// output goes to the same terminal its console lines already show the replay moving on.
Progress progress_for(const std::string& path, std::ifstream& file) {
  if (path == "-" || !is_terminal(stderr) || is_terminal(stdout)) return {};
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size < progress_from_size) return {};
  return {&file, size};
}

void draw_progress(Progress& progress) {
  if (progress.percent < 0) return;
  std::cerr << "\rreplaying: " << progress.percent << "% " << std::flush;
  progress.on_screen = true;
}

void clear_progress(Progress& progress) {
  if (!progress.on_screen) return;
  std::cerr << "\r               \r" << std::flush;
  progress.on_screen = false;
}

void update_progress(Progress& progress, std::size_t messages_read) {
  if (!progress.file || messages_read % progress_every != 0 || !progress.file->good()) return;
  const std::streamoff at = progress.file->tellg();
  if (at < 0) return;
  const int percent = static_cast<int>(static_cast<std::uintmax_t>(at) * 100 / progress.size);
  if (percent == progress.percent && progress.on_screen) return;
  progress.percent = percent;
  draw_progress(progress);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: signal-replay FILE   (FILE - reads standard input)\n";
    return 2;
  }
  const std::string path = argv[1];
  std::ifstream file;
  if (path != "-") {
    file.open(path, std::ios::binary);
    if (!file) {
      std::cerr << "signal-replay: cannot open " << path << "\n";
      return 2;
    }
  }
  std::istream& input = path == "-" ? std::cin : file;
  const std::string name = path == "-" ? "stdin" : path;

  ReplayTally tally;
  Progress progress = progress_for(path, file);
  // While the indicator shows, a handling's error reports wait until its line is cleared.
  std::ostringstream held;
  // A replay goes into a file or a pipe: no need to flush the console after every message.
  const HandlerOutput output{std::cout, progress.file ? held : std::cerr, std::string(signalFile1), time_stamp,
                             write_signal_file, false};
  std::int64_t handled_id = 0;  // the replay client handles each message before reading the next
  std::string bad_input;
  try {
    RecordedMessages recorded = read_recording(input, name);
    const auto client = open_replay_client([&]() {
      std::optional<RecordedMessage> next = recorded();
      if (next) {
        handled_id = next->id;
        update_progress(progress, ++tally.read);
      }
      return next;
    });
    client->register_message_handler([&](const IncomingMessage& message) {
      count_handling(tally, handled_id, handle_message(message, output));
      if (held.tellp() > 0) {
        clear_progress(progress);
        std::cerr << held.str() << std::flush;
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
  std::cerr << replay_summary(tally, name);
  if (!bad_input.empty()) {
    std::cerr << bad_input << "\n";
    return 2;
  }
  return 0;
}
