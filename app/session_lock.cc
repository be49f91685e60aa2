#include "app/session_lock.h"

#include <filesystem>

namespace {

// TDLib holds a write lock on its binlog for as long as an instance has the session open.
constexpr const char* locked_file = "td.binlog";

}  // namespace

// ---- platform block: asking the system about the lock ----
#ifdef _WIN32
#include <windows.h>

namespace {

// TDLib locks the whole file with LockFileEx; taking and at once releasing that lock shows
// whether someone holds it. Windows does not tell who.
std::optional<long> lock_holder(const std::filesystem::path& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_SHARING_VIOLATION) return 0;
    return std::nullopt;  // missing or unreadable: TDLib itself will say what is wrong
  }
  OVERLAPPED whole{};
  std::optional<long> holder;
  if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
    UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
  } else if (GetLastError() == ERROR_LOCK_VIOLATION) {
    holder = 0;
  }
  CloseHandle(file);
  return holder;
}

}  // namespace
#else
#include <fcntl.h>
#include <unistd.h>

namespace {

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
  if (::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK) holder = static_cast<long>(lock.l_pid);
  ::close(fd);
  return holder;
}

}  // namespace
#endif
// ---- end of platform block ----

std::optional<long> session_holder(const std::string& database_directory) {
  return lock_holder(std::filesystem::path(database_directory) / locked_file);
}

std::string session_in_use_text(const std::string& database_directory, std::optional<long> holder) {
  const std::string who = holder && *holder > 0 ? " (process " + std::to_string(*holder) + ")" : "";
  return "the Telegram session \"" + database_directory + "\" in this folder is in use" + who +
         ": signal-reader, or signal-chats, is running here; stop it first (they share the session and "
         "cannot run at the same time)";
}
