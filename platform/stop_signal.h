// The stops the system sends: Ctrl+C, SIGTERM and SIGHUP (a closed terminal) on Linux; Ctrl+C,
// Ctrl+Break, the console window closed, log-off and shut-down on Windows. The program closes
// its client and ends instead of being killed.
#pragma once

#include <chrono>
#include <functional>

/// From now on the stops only record the request: a blocking console read is interrupted and
/// the client's loops notice it. A second Ctrl+C (or SIGTERM) ends the program at once; a second
/// SIGHUP does not. A write to a closed pipe fails instead of ending the program. On Windows the
/// console's window closed, log-off and shut-down hold the process (which Windows ends as soon
/// as it is let go, and a few seconds after the event anyway) until the program has closed, or
/// until the time is up; then it ends with the stop's status.
void catch_stop_signals();

/// The stop asked, by the number of its POSIX signal (Windows' as the like one: Ctrl+C and
/// Ctrl+Break 2, the console closed 1, log-off and shut-down 15); 0 while none was asked.
int stop_signal();

/// True when the system ends the process a few seconds after the stop (Windows: the console
/// closed, log-off, shut-down), so that the closing must be short.
bool stop_is_hurried();

/// The exit status after a stop by `signal_number`: 128 plus its number, on every system.
inline constexpr int stopped_status(int signal_number) { return 128 + signal_number; }

/// Sleeps for `duration`, returning early once a stop is asked; calls `tick` (if set) every
/// tenth of a second of it, so that the service manager hears that the program is alive.
void pause_unless_stopped(std::chrono::milliseconds duration, const std::function<void()>& tick = nullptr);
