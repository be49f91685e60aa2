#include "platform/service_manager.h"

// systemd's notification socket, where the build has libsystemd.
#if defined(SIGNAL_READER_SYSTEMD)
#include <cstdint>
#include <cstdlib>

#include <systemd/sd-daemon.h>

ServiceManager service_manager() {
  ServiceManager manager;
  const char* socket = std::getenv("NOTIFY_SOCKET");
  if (socket == nullptr || *socket == '\0') return manager;
  manager.notify = [](const std::string& state) { sd_notify(0, state.c_str()); };
  // Set only when the watchdog is meant for this process (WATCHDOG_PID unset or its own id).
  std::uint64_t interval = 0;
  if (sd_watchdog_enabled(0, &interval) > 0) manager.watchdog = std::chrono::microseconds(interval);
  return manager;
}
#else
ServiceManager service_manager() { return {}; }
#endif
