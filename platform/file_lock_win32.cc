#include "platform/file_lock.h"

#include <windows.h>

#include "platform/windows_text_win32.h"

#include <stdexcept>
#include <string>
#include <system_error>

// TDLib locks the whole file with LockFileEx; taking and at once releasing that lock shows
// whether someone holds it. Windows does not tell who.
std::optional<long> lock_holder(const std::filesystem::path& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_SHARING_VIOLATION) return 0;
    return std::nullopt;  // missing or unreadable: TDLib itself will say what is wrong
  }
  OVERLAPPED whole{};
  std::optional<long> holder;
  if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
    UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
  } else if (GetLastError() == ERROR_LOCK_VIOLATION) {
    holder = 0;
  }
  CloseHandle(file);
  return holder;
}

// Windows' locks belong to the handle: a second handle of this process is refused like another
// process would be.
WholeFileLock::WholeFileLock(const std::filesystem::path& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + utf8_of(path.wstring()) + ": " + windows_error_text(GetLastError()));
  OVERLAPPED whole{};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
    const DWORD error = GetLastError();
    CloseHandle(file);
    throw std::runtime_error("cannot lock " + utf8_of(path.wstring()) + ": " + windows_error_text(error));
  }
  handle_ = file;
}

WholeFileLock::~WholeFileLock() { CloseHandle(handle_); }  // closing the handle lets the lock go
