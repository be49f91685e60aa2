// The two operating-system services the Telegram client needs beyond standard C++: typing a
// secret without echo, and a directory that only the user may enter.
#pragma once

#include <iosfwd>
#include <string>

/// Reads one line from `in` into `line`. When `in` is the console, the typing is not echoed, and
/// a line end is printed on `out` afterwards. Returns false when the input ended first.
bool read_hidden_line(std::istream& in, std::ostream& out, std::string& line);

/// Creates the directory `path` if it is missing, readable and writable by the user only.
/// Throws std::runtime_error naming the path and the reason when that fails.
void create_private_directory(const std::string& path);
