// Ctrl+C and SIGTERM: the program closes its client and ends instead of being killed.
#pragma once

#include <chrono>

/// From now on Ctrl+C and SIGTERM only record the request: a blocking console read is
/// interrupted and the client's loops notice it. A second one ends the program at once.
void catch_stop_signals();

/// The signal that asked the program to stop, 0 while none did.
int stop_signal();

/// Sleeps for `duration`, returning early once a stop is asked.
void pause_unless_stopped(std::chrono::milliseconds duration);
