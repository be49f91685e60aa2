#include "platform/console.h"

#include <iostream>

#include <termios.h>
#include <unistd.h>

// POSIX streams never change what is written, and a terminal gives the bytes it was given.
void set_up_standard_streams() {}

bool is_terminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

bool read_console_line(std::istream& in, std::string& line) { return static_cast<bool>(std::getline(in, line)); }

bool read_hidden_console_line(std::istream& in, std::ostream& out, std::string& line) {
  termios saved{};
  bool hidden = false;
  if (&in == &std::cin && isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    hidden = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  const bool read = static_cast<bool>(std::getline(in, line));
  if (hidden) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    out << '\n' << std::flush;  // the Enter that was typed was not echoed either
  }
  return read;
}
