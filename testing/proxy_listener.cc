// Test helper for the proxy's end-to-end test: stands in for a proxy on 127.0.0.1 and notes what
// the first client sends. POSIX sockets only; the end-to-end test runs on Linux alone.
//   proxy_listener PORT_FILE RECORD_FILE
// Listens on a free port of 127.0.0.1 and writes its number into PORT_FILE; takes one connection
// and writes into RECORD_FILE the line "first XX XX ..." (the first bytes, in hexadecimal). When
// they are a SOCKS5 greeting that offers a user name and password, it asks for them and adds the
// lines "user ..." and "password ...", then refuses them. Each file appears whole (a rename), and
// every wait is bounded, so the helper ends by itself.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr int wait_ms = 40000;

bool write_whole(const std::string& path, const std::string& text) {
  const std::string part = path + ".part";
  {
    std::ofstream file(part, std::ios::binary);
    file << text;
    if (!file.flush()) return false;
  }
  return std::rename(part.c_str(), path.c_str()) == 0;
}

bool readable(int fd) {
  pollfd waiting{fd, POLLIN, 0};
  return poll(&waiting, 1, wait_ms) == 1;
}

// Reads exactly `count` bytes, or fewer when the peer goes quiet or away.
std::string read_bytes(int fd, std::size_t count) {
  std::string bytes;
  char buffer[512];
  while (bytes.size() < count && readable(fd)) {
    const ssize_t got = read(fd, buffer, std::min(sizeof buffer, count - bytes.size()));
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

std::string hex(const std::string& bytes) {
  std::string text;
  char digits[4];
  for (const char c : bytes) {
    std::snprintf(digits, sizeof digits, text.empty() ? "%02x" : " %02x", static_cast<unsigned char>(c));
    text += digits;
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: proxy_listener PORT_FILE RECORD_FILE\n");
    return 2;
  }
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 4) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("proxy_listener");
    return 1;
  }
  if (!write_whole(argv[1], std::to_string(ntohs(address.sin_port)) + "\n")) return 1;
  if (!readable(listener)) {
    std::fprintf(stderr, "proxy_listener: no connection came\n");
    return 1;
  }
  const int peer = accept(listener, nullptr, nullptr);
  if (peer < 0) return 1;

  std::ostringstream record;
  std::string first = read_bytes(peer, 2);  // SOCKS5: version, number of methods
  if (first.size() == 2 && first[0] == 5) first += read_bytes(peer, static_cast<unsigned char>(first[1]));
  else first += read_bytes(peer, 14);
  record << "first " << hex(first) << "\n";
  if (first.size() >= 2 && first[0] == 5 && first.find('\x02', 2) != std::string::npos) {
    (void)!write(peer, "\x05\x02", 2);  // user name and password, please
    const std::string head = read_bytes(peer, 2);  // sub-negotiation version, length of the user name
    if (head.size() == 2) {
      const std::string user = read_bytes(peer, static_cast<unsigned char>(head[1]));
      const std::string password_length = read_bytes(peer, 1);
      const std::string password =
          password_length.size() == 1 ? read_bytes(peer, static_cast<unsigned char>(password_length[0])) : "";
      record << "user " << user << "\npassword " << password << "\n";
      (void)!write(peer, "\x01\x01", 2);  // refused
    }
  }
  close(peer);
  close(listener);
  return write_whole(argv[2], record.str()) ? 0 : 1;
}
