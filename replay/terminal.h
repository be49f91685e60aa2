// Whether a standard stream shows on a terminal: a question for the platform, asked here alone.
#pragma once

#include <cstdio>

/// True when `stream` (stdout or stderr) writes to a terminal rather than a file or a pipe.
bool is_terminal(std::FILE* stream);
