#include "intake/signal_file.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "platform/file_in_place.h"

namespace {

// Paths are UTF-8 inside the program; std::filesystem would take a plain string in the
// system's code page on Windows.
std::filesystem::path path_of(const std::string& utf8) {
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string text_of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// The signal file is often a link into the terminal's folder; a failure there is only
// understood with the link's target named (the link itself exists, its target may not).
std::string link_target(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_symlink(path_of(path), error)) return "";
  const std::filesystem::path target = std::filesystem::read_symlink(path_of(path), error);
  return error ? "" : " (a link to \"" + text_of(target) + "\")";
}

}  // namespace

void write_signal_file(const std::string& path, std::string_view line) {
  // Written in place: the expert polls this very file, so no temporary file and rename.
  const std::optional<InPlaceFailure> failure = write_in_place(path, line);
  if (!failure) return;
  throw std::runtime_error(std::string("cannot ") + failure->step + " signal file \"" + path + "\"" + link_target(path) +
                           (failure->reason.empty() ? "" : ": " + failure->reason));
}
