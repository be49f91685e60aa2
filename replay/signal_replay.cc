// signal-replay: feeds recorded messages (a Telegram Desktop export or JSON lines) through the
// reader exactly as the live client would, printing the reader's console lines and writing the
// signal file in the working directory; a summary of the replay goes to standard error.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "intake/event_handler.h"
#include "intake/time_stamp.h"
#include "messaging/recording.h"
#include "replay/replay_summary.h"
#include "replay/progress.h"
#include "settings.h"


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
  const HandlerOutput output{std::cout, progress.file ? held : std::cerr, built_in_channels(), time_stamp,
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
