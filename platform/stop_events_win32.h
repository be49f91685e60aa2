// Where Windows' stops come in, as Windows calls them: for the tests that play them.
#pragma once

#include <windows.h>

/// The console's control handler that catch_stop_signals registers.
BOOL WINAPI handle_console_event(DWORD event);

/// The class of the hidden window that hears log-off and shut-down (for FindWindowW).
inline constexpr const wchar_t* stop_window_class = L"signal-reader stops";

/// Longest that a stop which Windows ends the process for (console closed, log-off, shut-down;
/// Windows allows about 5 s) holds the process while the program closes; then the process ends
/// itself, with the stop's status.
inline constexpr DWORD hurried_close_limit_ms = 4500;
