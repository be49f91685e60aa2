#include "platform/program_folder.h"

#include <filesystem>
#include <system_error>

// On Linux the working folder is the one it was started in: a terminal's, or the service unit's
// WorkingDirectory.
void work_in_program_folder() {}

std::string program_settings_folder() {
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  if (error) return ".";
  const std::u8string text = here.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}
