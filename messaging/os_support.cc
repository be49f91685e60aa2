#include "messaging/os_support.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <system_error>

// ---- platform block: everything operating-system specific of the client lives below ----
#ifdef _WIN32
#include <io.h>
#include <windows.h>

namespace {

// Switches console echo off for as long as it lives.
class EchoOff {
 public:
  EchoOff() : handle_(GetStdHandle(STD_INPUT_HANDLE)) {
    active_ = _isatty(_fileno(stdin)) && GetConsoleMode(handle_, &saved_) &&
              SetConsoleMode(handle_, saved_ & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  }
  ~EchoOff() {
    if (active_) SetConsoleMode(handle_, saved_);
  }
  bool active() const { return active_; }

 private:
  HANDLE handle_;
  DWORD saved_ = 0;
  bool active_ = false;
};

bool make_directory(const std::string& path, std::error_code& error) {
  return std::filesystem::create_directory(path, error);  // the user's profile ACLs apply
}

}  // namespace
#else
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Switches terminal echo off for as long as it lives.
class EchoOff {
 public:
  EchoOff() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  ~EchoOff() {
    if (active_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
  }
  bool active() const { return active_; }

 private:
  termios saved_{};
  bool active_ = false;
};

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
  bool read = false;
  bool hidden = false;
  {
    const EchoOff echo_off;
    hidden = echo_off.active();
    read = static_cast<bool>(std::getline(in, line));
  }
  if (hidden) out << '\n' << std::flush;  // the Enter that was typed was not echoed either
  return read;
}

void create_private_directory(const std::string& path) {
  std::error_code error;
  make_directory(path, error);
  if (error) throw std::runtime_error("cannot create the directory \"" + path + "\": " + error.message());
  if (!std::filesystem::is_directory(path, error))
    throw std::runtime_error("\"" + path + "\" exists but is not a directory");
}
