#include "replay/command_line.h"

#include <vector>

// Platform block: getopt_long comes with the C library of POSIX systems (and MinGW's); a build
// with MSVC needs a port of it. Nothing else in signal-replay depends on it.
#include <getopt.h>

namespace {

constexpr const char* usage =
    "usage: signal-replay [--report PAGE.html] FILE   (FILE - reads standard input; an export's folder, its result.json)\n";

}  // namespace

std::variant<ReplayCommand, int> read_command_line(int argc, char* const argv[], std::ostream& out, std::ostream& err) {
  static const option options[] = {
      {"report", required_argument, nullptr, 'r'},
      {"help", no_argument, nullptr, 'h'},
      {nullptr, 0, nullptr, 0},
  };
  // getopt reorders what it is given, so it gets a copy; its own lines name the program as
  // signal-replay's other messages do, whatever path started it.
  std::string program = "signal-replay";
  std::vector<char*> args(argv, argv + argc);
  if (args.empty()) args.push_back(nullptr);
  args[0] = program.data();
  args.push_back(nullptr);
  const int count = static_cast<int>(args.size()) - 1;
#ifdef __GLIBC__
  optind = 0;  // a fresh scan, glibc's own state included
#else
  optind = 1;
#endif
  ReplayCommand command;
  for (int option; (option = getopt_long(count, args.data(), "h", options, nullptr)) != -1;) {
    if (option == 'h') {
      out << usage;
      return 0;
    }
    if (option != 'r') {  // getopt has said what is wrong
      err << usage;
      return 2;
    }
    command.report = optarg;
  }
  if (count - optind != 1) {
    err << usage;
    return 2;
  }
  command.file = args[optind];
  return command;
}
