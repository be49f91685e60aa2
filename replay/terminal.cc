#include "replay/terminal.h"

// Platform block: the only call here that differs between Windows and POSIX systems.
#ifdef _WIN32
#include <io.h>

bool is_terminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }
#else
#include <unistd.h>

bool is_terminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }
#endif
