// signal-replay: feeds recorded messages through the reader exactly as the live client would,
// printing the reader's console lines and writing the signal file in the working directory.
#include <fstream>
#include <iostream>
#include <string>

#include "intake/event_handler.h"
#include "intake/time_stamp.h"
#include "settings.h"
#include "messaging/replay_client.h"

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
  try {
    const auto client = open_replay_client(read_json_lines(input, name));
    const HandlerOutput output{std::cout, std::cerr, std::string(signalFile1), time_stamp, write_signal_file, false};
    client->register_message_handler([&](const IncomingMessage& m) { handle_message(m, output); });
    client->start("");
    client->run_until_disconnected();
  } catch (const ReplayError& error) {
    std::cout.flush();
    std::cerr << error.what() << "\n";
    return 2;
  }
  return 0;
}
