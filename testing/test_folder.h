// A fresh folder for the running test under the system's temporary folder, and what a file holds.
//
// CTest runs every test as a process of its own, several at once, and two builds' runs may meet
// on one machine: a folder named only after its file, or only after its test, is then shared, and
// one test's clean-up removes what another is writing. A random part in the name keeps them
// apart; it stays short, since a socket's path inside has room for about 100 bytes and a Windows
// path for 260. The test still removes its folder when it ends.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

/// Makes and returns an empty folder named `utf8_prefix` (UTF-8, may hold text outside ASCII, as
/// a Windows user folder often does) and a random part, under `base`.
inline std::filesystem::path fresh_test_folder(const std::string& utf8_prefix,
                                               const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
  static std::mt19937_64 random{std::random_device{}()};
  char part[9];
  std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random() & 0xffffffffu));
  const std::string name = utf8_prefix + "_" + part;
  const auto folder = base / std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(name.data()), name.size()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

/// The whole of a file, byte for byte; empty when it cannot be read.
inline std::string content_of(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
