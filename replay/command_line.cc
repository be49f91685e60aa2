#include "replay/command_line.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/program_info.h"
#include "platform/utf8_path.h"

// getopt_long comes with the C library of POSIX systems and with MinGW's; a build with MSVC
// needs a port of it. Nothing else in signal-replay depends on it.
#include <getopt.h>

namespace {

const std::string usage = usage_of(SettingsUser::replay);

// What getopt_long found wrong, said on standard error as glibc's getopt says it, so that every
// system's C library gives the same line. `found` is what getopt_long returned for `arg`.
void say_what_is_wrong(const char* program, int found, const char* arg) {
  if (found == ':')  // only --report takes an argument
    std::fprintf(stderr, "%s: option '--report' requires an argument\n", program);
  else if (optopt == 0)
    std::fprintf(stderr, "%s: unrecognized option '%s'\n", program, arg);
  else if (optopt == 'h')  // -h itself is never wrong: --help=...
    std::fprintf(stderr, "%s: option '--help' doesn't allow an argument\n", program);
  else
    std::fprintf(stderr, "%s: invalid option -- '%c'\n", program, optopt);
}

}  // namespace

std::variant<ReplayCommand, int> read_command_line(int argc, char* const argv[], std::ostream& out, std::ostream& err) {
  static const option options[] = {
      {"report", required_argument, nullptr, 'r'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'v'},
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
  optind = 0;  // a fresh scan, the C library's own state included (glibc's and the BSD one's alike)
  opterr = 0;  // what is wrong is said below
  ReplayCommand command;
  for (int option; (option = getopt_long(count, args.data(), ":h", options, nullptr)) != -1;) {
    if (option == 'h') {
      out << help_of(SettingsUser::replay, working_folder_utf8());  // the replay reads the working folder's file
      return 0;
    }
    if (option == 'v') {
      out << version_of(SettingsUser::replay, std::nullopt);
      return 0;
    }
    if (option != 'r') {
      say_what_is_wrong(program.c_str(), option, args[optind - 1]);
      err << usage;
      return 2;
    }
    command.report = optarg;
  }
  if (count - optind != 1) {
    std::fprintf(stderr, count == optind ? "%s: no FILE given: name the recording to replay\n"
                                         : "%s: one FILE is replayed at a time, %d were given\n",
                 program.c_str(), count - optind);
    err << usage;
    return 2;
  }
  command.file = args[optind];
  return command;
}
