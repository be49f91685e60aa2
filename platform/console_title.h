// The title of the program's console window: on Windows the title bar and the taskbar button
// show the program's state at a glance. A Linux terminal's title is the terminal's own.
#pragma once

#include <string>

/// Shows `title` (UTF-8) as the title of the program's console window, where it has one
/// (Windows); the title that the window had comes back when the program ends, for a shell whose
/// window it is. Elsewhere, and without a console window, nothing is shown or written.
void show_console_title(const std::string& title);
