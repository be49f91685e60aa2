// A console window of the program's own: Windows makes one for a console program started from
// the explorer, a shortcut, the Startup folder or a task, and closes it when the program ends,
// taking the last lines with it. From cmd or PowerShell the window is the shell's and stays.
#pragma once

#include <iosfwd>

/// True when the program's console window is its own (no other process is attached to it: not a
/// shell's), its standard input is that console, and the window is on a desktop that a person
/// sees. False under cmd or PowerShell, with input from a pipe or a file (a service, a test), and
/// on systems without console windows (Linux).
bool console_window_is_own();

/// Where console_window_is_own(): prints "Press Enter to close this window." on `out` and waits
/// until Enter is pressed, the console's input ends or a stop is asked (Ctrl+C, the window
/// closed), so that the lines before it stay readable; keys pressed before it do not count.
/// Elsewhere returns at once, printing nothing.
void wait_for_enter_in_own_console(std::ostream& out);
