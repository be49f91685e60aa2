#include "platform/console_title.h"

// No escape sequences into the terminal: its title is the terminal's, and the console lines are
// the program's output, byte for byte.
void show_console_title(const std::string&) {}
