// How the programs end: the exit statuses, and the one place that turns a failure into its
// report and status.
#pragma once

#include <exception>
#include <iosfwd>

#include "platform/stop_signal.h"  // stopped_status: 128 plus the signal

/// A failure, reported on standard error.
inline constexpr int failure_status = 1;
/// A person must log in again in a terminal: the Telegram session was ended, or a login
/// question found no answer. A service manager must not restart on it.
inline constexpr int login_needed_status = 3;

/// True for an end whose report a person must read: a failure, or a login needed; not a
/// success, not a stop.
inline constexpr bool is_failure(int status) { return status == failure_status || status == login_needed_status; }

/// Ends a run that `failure` cut short: flushes `out`, and returns the status. A stop (Stopped,
/// or any failure while the signal `stop_signal` asked to stop) is reported by nothing and
/// ends with 128 plus the signal; any other failure has its description written on `err`, and
/// ends with `login_needed_status` when a person must log in (LoginNeeded), 1 otherwise.
int end_after(const std::exception& failure, std::ostream& out, std::ostream& err, int stop_signal);
