/*
 * Plays a service manager's notification socket on POSIX. open binds a datagram socket at the path
 * and sets NOTIFY_SOCKET and WATCHDOG_USEC; received drains it without blocking into a growing
 * list; the destructor unsets both and closes the socket.
 */
#include "testing/notify_socket.h"

#include <cstdlib>
#include <stdexcept>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

bool NotifySocket::open(const std::string& path, long long watchdog_usec) {
  // A longer path would be cut short and the socket bound elsewhere: nothing would arrive.
  if (path.size() >= sizeof(sockaddr_un::sun_path))
    throw std::invalid_argument("the notification socket's path is too long: " + path);
  socket_ = ::socket(AF_UNIX, SOCK_DGRAM, 0);
  if (socket_ < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof(address.sun_path) - 1);
  if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return false;
  setenv("NOTIFY_SOCKET", path.c_str(), 1);
  setenv("WATCHDOG_USEC", std::to_string(watchdog_usec).c_str(), 1);
  // A WATCHDOG_PID left in the environment could name another process; with it unset, the watchdog
  // counts as this process's.
  unsetenv("WATCHDOG_PID");
  return true;
}

const std::vector<std::string>& NotifySocket::received() {
  char buffer[4096];
  while (true) {
    const ssize_t n = ::recv(socket_, buffer, sizeof(buffer), MSG_DONTWAIT);
    // Ends the draining when nothing is waiting under MSG_DONTWAIT, on an error, or on an empty
    // datagram.
    if (n <= 0) break;
    arrived_.emplace_back(buffer, static_cast<std::size_t>(n));
  }
  return arrived_;
}

void NotifySocket::unset() {
  unsetenv("NOTIFY_SOCKET");
  unsetenv("WATCHDOG_USEC");
}

NotifySocket::~NotifySocket() {
  unset();
  if (socket_ >= 0) ::close(socket_);
}
