// The programs' console: the standard streams alike on every system, and the prompts' answers
// read as the text that was typed.
#pragma once

#include <cstdio>
#include <iosfwd>
#include <string>

/// Makes the standard streams carry their bytes unchanged, so that a pipe or a file gets the
/// same bytes and LF line ends on every system (Windows' C runtime would write CR LF, and read
/// a CR LF as LF). Where standard output or error is a Windows console, its output code page is
/// UTF-8 while the program runs, so that text outside ASCII shows right; restored at the end.
/// Called first thing in each program's main.
void set_up_standard_streams();

/// True when `stream` (stdin, stdout or stderr) is a terminal (a console) rather than a file, a
/// pipe or a device.
bool is_terminal(std::FILE* stream);

/// Reads one line from `in` into `line`, without its LF. Where `in` is std::cin and standard
/// input is a console, the line is what was typed, in UTF-8, without its line end (on Windows it
/// is read through the console's wide interface, so that text outside ASCII arrives right);
/// otherwise the bytes as they are, a CR before the LF included. Returns false when the input
/// ended (or a stop interrupted the read) before a line came.
bool read_console_line(std::istream& in, std::string& line);

/// As read_console_line, but where standard input is a console the typing is not echoed, and a
/// line end is printed on `out` afterwards (the Enter was not echoed either).
bool read_hidden_console_line(std::istream& in, std::ostream& out, std::string& line);
