#include "intake/signal_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace {

// The signal file is often a link into the terminal's folder; a failure there is only
// understood with the link's target named (the link itself exists, its target may not).
std::string link_target(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_symlink(path, error)) return "";
  const std::filesystem::path target = std::filesystem::read_symlink(path, error);
  return error ? "" : " (a link to \"" + target.string() + "\")";
}

std::string failure(const std::string& what, const std::string& path) {
  const int error = errno;
  return "cannot " + what + " signal file \"" + path + "\"" + link_target(path) +
         (error ? std::string(": ") + std::strerror(error) : "");
}

}  // namespace

void write_signal_file(const std::string& path, std::string_view line) {
  // Written in place: the expert polls this very file, so no temporary file and rename.
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error(failure("create", path));
  // Unbuffered, so the line goes out in exactly one write.
  std::setvbuf(file, nullptr, _IONBF, 0);
  errno = 0;
  const bool written = std::fwrite(line.data(), 1, line.size(), file) == line.size();
  const std::string write_error = written ? "" : failure("write", path);
  errno = 0;
  const bool closed = std::fclose(file) == 0;
  if (!written) throw std::runtime_error(write_error);
  if (!closed) throw std::runtime_error(failure("close", path));
}
