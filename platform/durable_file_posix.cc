#include "platform/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const std::string& step, const std::string& path, int error) {
  throw std::runtime_error("cannot " + step + " \"" + path + "\": " + std::strerror(error));
}

// Closes the descriptor on every way out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now, so that a failing close is seen; returns errno, or 0.
  int close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

void write_all(int fd, std::string_view content, const std::string& path) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      fail("write", path, errno);
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
}

int fsync_retrying(int fd) {
  while (::fsync(fd) != 0)
    if (errno != EINTR) return errno;
  return 0;
}

}  // namespace

std::string staging_path(const std::string& path) { return path + ".new"; }

void write_file_durably(const std::string& path, std::string_view content) {
  const std::string staging = staging_path(path);
  // A stale file of an earlier kill goes first: O_EXCL then makes the new one ours, private from
  // its creation, and never follows a link planted under its name.
  // (A folder that is missing or no folder is left to the create, which names it plainly.)
  if (::unlink(staging.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) fail("remove the stale", staging, errno);
  Descriptor file(::open(staging.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR));
  if (file.get() < 0) fail("create", staging, errno);
  try {
    write_all(file.get(), content, staging);
    if (const int error = fsync_retrying(file.get())) fail("flush", staging, error);
    if (const int error = file.close()) fail("close", staging, error);
    if (::rename(staging.c_str(), path.c_str()) != 0) fail("rename \"" + staging + "\" over", path, errno);
  } catch (...) {
    ::unlink(staging.c_str());
    throw;
  }
  // The rename lives in the folder's own data, which has to reach the disk too.
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  const std::string folder = parent.empty() ? std::string(".") : parent.string();
  Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() < 0) fail("open the folder", folder, errno);
  // Some file systems cannot flush a folder (EINVAL); their renames are as durable as they get.
  if (const int error = fsync_retrying(directory.get()); error != 0 && error != EINVAL)
    fail("flush the folder", folder, error);
}
