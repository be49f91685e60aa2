#include "platform/file_lock.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <unistd.h>

// TDLib takes an fcntl write lock over the whole file; F_GETLK names the process that holds
// it without taking anything. (Our own process holds no lock on it yet: closing the probe's
// descriptor would drop such a lock.)
std::optional<long> lock_holder(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;  // missing or unreadable: TDLib itself will say what is wrong
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  std::optional<long> holder;
  if (::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK) holder = lock.l_pid > 0 ? static_cast<long>(lock.l_pid) : 0;
  ::close(fd);
  return holder;
}

// A lock of the open file description (not of the process), so that the probe of this same
// process sees it; it conflicts with fcntl's process locks like TDLib's own.
WholeFileLock::WholeFileLock(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot open " + path.string() + ": " + std::strerror(errno));
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    const int error = errno;
    ::close(fd);
    throw std::runtime_error("cannot lock " + path.string() + ": " + std::strerror(error));
  }
  handle_ = reinterpret_cast<void*>(static_cast<std::intptr_t>(fd));
}

WholeFileLock::~WholeFileLock() { ::close(static_cast<int>(reinterpret_cast<std::intptr_t>(handle_))); }
