#include "testing/notify_socket.h"

// Windows has no service manager that the reader speaks with.
bool NotifySocket::open(const std::string&, long long) { return false; }
const std::vector<std::string>& NotifySocket::received() { return arrived_; }
void NotifySocket::unset() {}
NotifySocket::~NotifySocket() = default;
