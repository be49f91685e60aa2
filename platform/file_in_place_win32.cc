#include "platform/file_in_place.h"

#include <windows.h>

#include "platform/utf8_path.h"
#include "platform/windows_text_win32.h"
#include "settings.h"

#include <chrono>
#include <filesystem>

namespace {

// A holder that shares nothing may keep the file for held_file_bound, the open tried again every
// held_file_retry meanwhile. An expert that reads the file without sharing holds it for a
// millisecond or so; failing at once would lose the command to that read.

bool held_by_another(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

// An expert that takes the command out by deleting the file leaves it "delete pending" until its
// last handle closes; opening it meanwhile is refused as access denied (or delete pending).
bool being_deleted(DWORD error) { return error == ERROR_ACCESS_DENIED || error == ERROR_DELETE_PENDING; }

std::filesystem::path path_of(const std::string& path) { return path_of_utf8(path); }

const char* const in_use_text = "the file is in use by another program, which did not let it go within 1 second";

}  // namespace

std::optional<InPlaceFailure> write_in_place(const std::string& path, std::string_view bytes) {
  const std::filesystem::path file_path = path_of(path);
  const auto deadline = std::chrono::steady_clock::now() + held_file_bound;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (;;) {
    // CREATE_ALWAYS truncates an existing file in place (its other names and links stay).
    file = CreateFileW(file_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) break;
    const DWORD error = GetLastError();
    if (!held_by_another(error) && !being_deleted(error)) return InPlaceFailure{"create", windows_error_text(error)};
    // A denial that outlasts the bound is no pending delete: the file may not be written.
    if (std::chrono::steady_clock::now() >= deadline)
      return InPlaceFailure{"create", held_by_another(error) ? in_use_text : windows_error_text(error)};
    Sleep(static_cast<DWORD>(held_file_retry.count()));
  }
  const DWORD size = static_cast<DWORD>(bytes.size());
  for (;;) {
    DWORD written = 0;
    if (WriteFile(file, bytes.data(), size, &written, nullptr)) {
      if (written == size) break;
      CloseHandle(file);
      return InPlaceFailure{"write", "only " + std::to_string(written) + " of " + std::to_string(size) + " bytes were written"};
    }
    // A byte-range lock of another program: the same short wait as for its open.
    const DWORD error = GetLastError();
    if (!held_by_another(error) || std::chrono::steady_clock::now() >= deadline) {
      CloseHandle(file);
      return InPlaceFailure{"write", held_by_another(error) ? in_use_text : windows_error_text(error)};
    }
    Sleep(static_cast<DWORD>(held_file_retry.count()));
  }
  if (!CloseHandle(file)) return InPlaceFailure{"close", windows_error_text(GetLastError())};
  return std::nullopt;
}

bool holds_bytes(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  // Missing, or a delete pending (access denied): taken out all the same.
  if (!GetFileAttributesExW(path_of(path).c_str(), GetFileExInfoStandard, &data)) return false;
  return data.nFileSizeHigh != 0 || data.nFileSizeLow != 0;
}
