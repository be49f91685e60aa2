#include "messaging/os_support.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <system_error>

// ---- platform block: all of the client that depends on the operating system is below ----
#ifdef _WIN32
#include <io.h>
#include <windows.h>

namespace {

using EchoState = DWORD;

// Switches console echo off; false when the input is no console.
bool hide_echo(EchoState& saved) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  return _isatty(_fileno(stdin)) && GetConsoleMode(input, &saved) &&
         SetConsoleMode(input, saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
}

void restore_echo(const EchoState& saved) { SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), saved); }

bool make_directory(const std::string& path, std::error_code& error) {
  return std::filesystem::create_directory(path, error);  // the user's profile ACLs apply
}

}  // namespace
#else
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

using EchoState = termios;

// Switches terminal echo off; false when the input is no terminal.
bool hide_echo(EchoState& saved) {
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved) != 0) return false;
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  return tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
}

void restore_echo(const EchoState& saved) { tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved); }

// mkdir with the mode given at once, so that the directory is never open to others.
bool make_directory(const std::string& path, std::error_code& error) {
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  if (errno != EEXIST) error.assign(errno, std::generic_category());
  return false;
}

}  // namespace
#endif
// ---- end of platform block ----

bool read_hidden_line(std::istream& in, std::ostream& out, std::string& line) {
  if (&in != &std::cin) return static_cast<bool>(std::getline(in, line));
  EchoState saved{};
  const bool hidden = hide_echo(saved);
  const bool read = static_cast<bool>(std::getline(in, line));
  if (hidden) {
    restore_echo(saved);
    out << '\n' << std::flush;  // the Enter that was typed was not echoed either
  }
  return read;
}

void create_private_directory(const std::string& path) {
  std::error_code error;
  make_directory(path, error);
  if (error) throw std::runtime_error("cannot create the directory \"" + path + "\": " + error.message());
  if (!std::filesystem::is_directory(path, error))
    throw std::runtime_error("\"" + path + "\" exists but is not a directory");
}
