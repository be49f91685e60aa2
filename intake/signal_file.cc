#include "intake/signal_file.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "platform/file_in_place.h"
#include "platform/utf8_path.h"

namespace {

// The signal file is often a link into the terminal's folder; a failure there is only
// understood with the link's target named (the link itself exists, its target may not).
std::string link_target(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_symlink(path_of_utf8(path), error)) return "";
  const std::filesystem::path target = std::filesystem::read_symlink(path_of_utf8(path), error);
  return error ? "" : " (a link to \"" + utf8_of_path(target) + "\")";
}

}  // namespace

void write_signal_file(const std::string& path, std::string_view line) {
  // Written in place: the expert polls this very file, so no temporary file and rename.
  const std::optional<InPlaceFailure> failure = write_in_place(path, line);
  if (!failure) return;
  throw std::runtime_error(std::string("cannot ") + failure->step + " signal file \"" + path + "\"" + link_target(path) +
                           (failure->reason.empty() ? "" : ": " + failure->reason));
}
