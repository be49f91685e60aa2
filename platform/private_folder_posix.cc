/*
 * Creates and checks folders that only their owner may open, through POSIX modes. mkdir gives the
 * folder mode 700 as it creates it, so it never has a wider mode. is_private compares the
 * permission bits of whatever the path leads to.
 */
#include "platform/private_folder.h"

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include <sys/stat.h>

void create_private_folder(const std::string& path) {
  std::error_code error;
  // mkdir with the mode given at once, so that the folder is never open to others.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) error.assign(errno, std::generic_category());
  if (error) throw std::runtime_error("cannot create the directory \"" + path + "\": " + error.message());
  // An existing path gets past mkdir through EEXIST, so this step tells an existing folder from a
  // file standing in its place.
  if (!std::filesystem::is_directory(path, error))
    throw std::runtime_error("\"" + path + "\" exists but is not a directory");
}

bool is_private(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error) return false;
  // Masking with all drops the set-id and sticky bits. fs::status follows symlinks, so a link is
  // judged by its target.
  const fs::perms mode = status.permissions() & fs::perms::all;
  if (fs::is_directory(status)) return mode == fs::perms::owner_all;
  return mode == (fs::perms::owner_read | fs::perms::owner_write);
}
