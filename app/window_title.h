// The console window's title: the reader's state at a glance, in the title bar and on the
// taskbar button, from the same facts as the service manager's status line.
#pragma once

#include <string>

#include "app/status_parts.h"

/// The title for `facts`, short enough for a taskbar button: the program, the link, the day's
/// commands and the heaviest trouble ("signal-reader: connected, 3 commands today"), or what to
/// do after the session was ended ("signal-reader: logged out: start it once by hand").
std::string window_title(const StatusParts& facts);
