// Ctrl+C, SIGTERM and SIGHUP (a closed terminal): the program closes its client and ends instead
// of being killed.
#pragma once

#include <chrono>
#include <functional>

/// From now on Ctrl+C, SIGTERM and SIGHUP only record the request: a blocking console read is
/// interrupted and the client's loops notice it. A second Ctrl+C or SIGTERM ends the program at
/// once; a second SIGHUP does not. A write to a closed pipe fails instead of ending the program.
void catch_stop_signals();

/// The signal that asked the program to stop, 0 while none did.
int stop_signal();

/// Sleeps for `duration`, returning early once a stop is asked; calls `tick` (if set) every
/// tenth of a second of it, so that the service manager hears that the program is alive.
void pause_unless_stopped(std::chrono::milliseconds duration, const std::function<void()>& tick = nullptr);
