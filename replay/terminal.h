// Whether a standard stream shows on a terminal: the one question the replay asks its platform.
#pragma once

#include <cstdio>

/// True when `stream` (stdout or stderr) writes to a terminal rather than a file or a pipe.
bool is_terminal(std::FILE* stream);
