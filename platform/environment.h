// The process's environment variables, as the program's own text (UTF-8).
#pragma once

#include <optional>
#include <string>
#include <vector>

/// The value of the environment variable `name` (ASCII) in UTF-8, or nothing when it is not
/// set; set but empty is an empty value. On Windows it is read wide, so that a value in
/// characters outside the system's code page (a user folder's name) arrives whole.
std::optional<std::string> environment_variable(const char* name);

/// The names of every variable set in the process's environment, in UTF-8.
std::vector<std::string> environment_names();

/// The computer's name, as the system calls it ("trading-pc"), in UTF-8; "" when it has none.
std::string host_name();
