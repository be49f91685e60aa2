// signal-replay: feeds recorded messages (a Telegram Desktop export or JSON lines) through the
// reader exactly as the live client would, printing the reader's console lines and writing the
// signal file in the working directory; a summary of the replay goes to standard error, and
// with --report PAGE.html also onto a review page beside every message handled.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "app/operator_settings.h"
#include "platform/console.h"
#include "replay/command_line.h"
#include "replay/page_report.h"
#include "replay/recording.h"
#include "replay/replay_loop.h"
#include "replay/terminal_report.h"

namespace {

bool is_same_file(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error);
}

/// Opens the recording at `path` (an export's folder gives its result.json) into `file` and
/// returns the path opened; nothing, after saying why, when it cannot.
std::optional<std::string> open_recording(const std::string& path, std::ifstream& file) {
  try {
    const std::string opened = recording_path(path);
    // Large reads: the default buffer of a few kilobytes would cost a system call every few
    // messages. Set before the file is opened, as the library requires.
    static char input_buffer[std::size_t{1} << 18];
    file.rdbuf()->pubsetbuf(input_buffer, sizeof input_buffer);
    errno = 0;
    file.open(opened, std::ios::binary);
    if (file) return opened;
    const int reason = errno;
    std::cerr << "signal-replay: cannot open " << opened << ": "
              << (reason != 0 ? std::strerror(reason) : "it cannot be read") << "; name an export's result.json, "
              << "its folder, or a file of JSON lines\n";
  } catch (const ReplayError& error) {
    std::cerr << "signal-replay: " << error.what() << "\n";
  }
  return std::nullopt;
}

/// Opens the review page, never over the recording it reports on; false, after saying why,
/// when it cannot.
bool open_page(const std::string& page_path, const std::string& recording, std::ofstream& page) {
  if (recording != "-" && is_same_file(page_path, recording)) {
    std::cerr << "signal-replay: the review page " << page_path << " would overwrite the recording " << recording << "\n";
    return false;
  }
  errno = 0;
  page.open(page_path, std::ios::binary | std::ios::trunc);
  if (page) return true;
  std::cerr << "signal-replay: cannot write the review page " << page_path
            << (errno ? ": " + std::generic_category().message(errno) : std::string()) << "\n";
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  set_up_standard_streams();
  const std::variant<ReplayCommand, int> read = read_command_line(argc, argv, std::cout, std::cerr);
  if (const int* status = std::get_if<int>(&read)) return *status;
  const ReplayCommand& command = std::get<ReplayCommand>(read);
  // The watched channels as the reader takes them, so that an export goes to its channel's
  // slot, with the slots' own rules; the signal files land in the working folder, the replay's
  // own scratch folder.
  ReplaySetup setup;
  try {
    setup.slots = operator_settings(SettingsUser::replay).slots;
  } catch (const std::exception& failure) {
    std::cerr << "signal-replay: " << failure.what() << "\n";
    return 1;
  }
  std::cerr << slot_rules_report(setup.slots) << std::flush;

  std::string path = command.file;
  std::ifstream file;
  if (path != "-") {
    const std::optional<std::string> opened = open_recording(path, file);
    if (!opened) return 2;
    path = *opened;
  }
  std::istream& input = path == "-" ? std::cin : file;
  const std::string name = path == "-" ? "stdin" : path;
  // The page is opened before anything is replayed.
  std::ofstream page;
  if (command.report && !open_page(*command.report, path, page)) return 2;

  // Into a file or a pipe the console lines go out in large blocks; flushed before any line on
  // standard error, as the terminal report does, they keep their order with those.
  static char console_buffer[std::size_t{1} << 18];
  if (!is_terminal(stdout)) std::setvbuf(stdout, console_buffer, _IOFBF, sizeof console_buffer);
  TerminalReport terminal(std::cout, std::cerr, progress_for(path, file));
  std::optional<PageReport> page_report;
  std::vector<ReplayObserver*> observers{&terminal};
  if (command.report) observers.push_back(&page_report.emplace(page, name, setup.slots));
  const bool whole = replay_recording(input, name, observers, setup);

  if (command.report) {
    page.close();
    if (!page) {
      std::cerr << "signal-replay: writing the review page " << *command.report << " failed\n";
      return 2;
    }
  }
  return whole ? 0 : 2;
}
