// The command line of signal-replay.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <variant>

/// What signal-replay is asked to do.
struct ReplayCommand {
  std::string file;                   ///< the recording: a file, an export's folder, or "-"
  std::optional<std::string> report;  ///< the review page to write, if asked for
};

/// Reads signal-replay's arguments: one FILE, and "--report PAGE" or "--report=PAGE" before or
/// after it. Returns the command, or the exit status when there is nothing to replay: 0 for
/// "-h" or "--help", after the usage on `out`; 2 for a bad command line, after a line in glibc
/// getopt's words on standard error (for an unknown option, say) and the usage on `err`.
std::variant<ReplayCommand, int> read_command_line(int argc, char* const argv[], std::ostream& out, std::ostream& err);
