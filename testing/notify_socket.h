// A service manager's notification socket played by a test: NOTIFY_SOCKET pointed at a datagram
// socket of the test's own. Only where a service manager speaks that way (Linux).
#pragma once

#include <string>
#include <vector>

class NotifySocket {
 public:
  NotifySocket() = default;
  ~NotifySocket();
  NotifySocket(const NotifySocket&) = delete;
  NotifySocket& operator=(const NotifySocket&) = delete;

  /// Binds the socket at `path` and points NOTIFY_SOCKET at it, with a watchdog of
  /// `watchdog_usec` meant for this process. False where the system has no such service manager.
  bool open(const std::string& path, long long watchdog_usec);
  /// What arrived so far, in order. Read after each send, as systemd does: a full socket would
  /// hold the sender up.
  const std::vector<std::string>& received();
  /// No service manager from now on: NOTIFY_SOCKET and WATCHDOG_USEC unset.
  void unset();

 private:
  int socket_ = -1;
  std::vector<std::string> arrived_;
};
