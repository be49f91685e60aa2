// Paths as the program holds them, in UTF-8. std::filesystem takes a plain string in the
// system's code page on Windows, and gives one back in it, so every crossing goes through here.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

/// The path that the UTF-8 text `utf8` names.
inline std::filesystem::path path_of_utf8(const std::string& utf8) {
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

/// `path` as UTF-8 text.
inline std::string utf8_of_path(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

/// The working folder as UTF-8 text; `fallback` where the system cannot tell it.
inline std::string working_folder_utf8(const std::string& fallback = ".") {
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  return error ? fallback : utf8_of_path(here);
}
