// Whether some process holds a lock on a file: TDLib holds one over the whole of its binlog for
// as long as an instance has the session open.
#pragma once

#include <filesystem>
#include <optional>

/// When a process holds a lock on the file at `path`, its id (0 where the system does not tell
/// it); nothing when none does, or the file is missing or unreadable. Takes no lock that stays.
std::optional<long> lock_holder(const std::filesystem::path& path);

/// A lock over the whole of a file, taken as TDLib takes it, for as long as the object lives,
/// and seen by lock_holder in this process as in any other: TDLib's lock, played in tests.
class WholeFileLock {
 public:
  /// Opens the file at `path` (made when missing) and locks it; throws std::runtime_error when
  /// that fails.
  explicit WholeFileLock(const std::filesystem::path& path);
  ~WholeFileLock();
  WholeFileLock(const WholeFileLock&) = delete;
  WholeFileLock& operator=(const WholeFileLock&) = delete;

 private:
  void* handle_;  // the system's handle of the open file
};
