// Where Windows' stops come in, as Windows calls them: for the tests that play them.
#pragma once

#include <windows.h>

/// The console's control handler that catch_stop_signals registers.
BOOL WINAPI handle_console_event(DWORD event);

/// The class of the hidden window that hears log-off and shut-down (for FindWindowW).
inline constexpr const wchar_t* stop_window_class = L"signal-reader stops";
