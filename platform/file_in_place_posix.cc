/*
 * Writes a small file in place through C stdio and checks its size with stat; a failure carries
 * its step and errno's text.
 */
#include "platform/file_in_place.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

InPlaceFailure failure(const char* step) {
  // Callers zero errno before each step, so a step that failed without setting it gives an empty
  // reason.
  const int error = errno;
  return {step, error ? std::strerror(error) : ""};
}

}  // namespace

std::optional<InPlaceFailure> write_in_place(const std::string& path, std::string_view bytes) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return failure("create");
  // Unbuffered, so the bytes go out in exactly one write.
  std::setvbuf(file, nullptr, _IONBF, 0);
  errno = 0;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  std::optional<InPlaceFailure> write_failure;
  // Taken before fclose can change errno; a failed write wins over a failed close, and the file is
  // closed either way.
  if (!written) write_failure = failure("write");
  errno = 0;
  const bool closed = std::fclose(file) == 0;
  if (!written) return write_failure;
  if (!closed) return failure("close");
  return std::nullopt;
}

bool holds_bytes(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && status.st_size > 0;
}
