// The service manager's notification protocol (systemd's sd_notify): the one place
// that speaks it. Without a service manager that listens, nothing is sent and nothing is said.
#pragma once

#include <chrono>
#include <functional>
#include <string>

/// What the program may tell its service manager, and how often it must say that it is alive.
struct ServiceManager {
  /// Sends one state ("READY=1", "STATUS=...", "WATCHDOG=1", "STOPPING=1"); empty when no
  /// service manager listens (NOTIFY_SOCKET unset: a terminal, WSL without systemd, Windows).
  std::function<void(const std::string& state)> notify;
  /// The watchdog's interval, 0 when the manager keeps none for this process.
  std::chrono::microseconds watchdog{0};
};

/// The service manager of this process, as its environment names it.
ServiceManager service_manager();
