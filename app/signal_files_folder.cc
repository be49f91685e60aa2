#include "app/signal_files_folder.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace {

constexpr const char* folder_variable = "SIGNAL_FILES_DIR";

}  // namespace

std::string read_signal_files_folder(const EnvironmentLookup& lookup) {
  const std::optional<std::string> folder = lookup(folder_variable);
  if (!folder || folder->empty()) return "";
  const std::filesystem::path path(std::u8string(reinterpret_cast<const char8_t*>(folder->data()), folder->size()));
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  const std::string named = std::string(folder_variable) + ": \"" + *folder + "\"";
  // Checked at the start: otherwise the first signal would be the first to fail.
  if (!std::filesystem::exists(status))
    throw std::runtime_error(named + " does not exist; expected the folder the signal files are written into, "
                                     "such as the terminal's MQL4/Files");
  if (!std::filesystem::is_directory(status))
    throw std::runtime_error(named + " is no folder; expected the folder the signal files are written into, "
                                     "such as the terminal's MQL4/Files");
  return *folder;
}
