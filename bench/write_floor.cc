// write-floor: the signal-file writes of a replay and nothing else, the floor that
// bench/replay_bench.sh sets the replay against.
//   write-floor WRITES
// WRITES holds one write a line: the file, a tab, the command line (which holds no line feed).
// The list is read whole first; then each line goes out through write_signal_file, the very
// call the reader makes (create or truncate, one write, close). Nothing is printed on success.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "intake/signal_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write-floor WRITES\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "write-floor: cannot open " << argv[1] << "\n";
    return 2;
  }
  // Read in one piece and indexed without copies, so that the floor's own start costs little.
  in.seekg(0, std::ios::end);
  std::string list(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(list.data(), static_cast<std::streamsize>(list.size()));
  std::vector<std::pair<std::string, std::string_view>> writes;
  writes.reserve(static_cast<std::size_t>(std::count(list.begin(), list.end(), '\n')) + 1);
  for (std::size_t start = 0; start < list.size();) {
    std::size_t end = list.find('\n', start);
    if (end == std::string::npos) end = list.size();
    const std::string_view entry(list.data() + start, end - start);
    const std::size_t tab = entry.find('\t');
    if (tab == std::string_view::npos) {
      std::cerr << "write-floor: " << argv[1] << ": an entry without a tab: " << entry << "\n";
      return 2;
    }
    writes.emplace_back(std::string(entry.substr(0, tab)), entry.substr(tab + 1));
    start = end + 1;
  }
  try {
    for (const auto& [path, line] : writes) write_signal_file(path, line);
  } catch (const std::runtime_error& failure) {
    std::cerr << "write-floor: " << failure.what() << "\n";
    return 1;
  }
  return 0;
}
