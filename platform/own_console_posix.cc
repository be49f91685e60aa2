#include "platform/own_console.h"

// A terminal on Linux belongs to whoever opened it and stays when the program ends.
bool console_window_is_own() { return false; }

void wait_for_enter_in_own_console(std::ostream&) {}
