#include "platform/file_in_place.h"

#include <windows.h>

#include "platform/windows_text_win32.h"

#include <chrono>
#include <filesystem>

namespace {

// How long a holder that shares nothing may keep the file, and how often the open is tried
// meanwhile. An expert that reads the file without sharing holds it for a millisecond or so;
// failing at once would lose the command to that read.
constexpr std::chrono::milliseconds hold_bound{1000};
constexpr DWORD retry_pause_ms = 5;

bool held_by_another(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

const char* const in_use_text = "the file is in use by another program, which did not let it go within 1 second";

}  // namespace

std::optional<InPlaceFailure> write_in_place(const std::string& path, std::string_view bytes) {
  const std::filesystem::path file_path(std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
  const auto deadline = std::chrono::steady_clock::now() + hold_bound;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (;;) {
    // CREATE_ALWAYS truncates an existing file in place (its other names and links stay).
    file = CreateFileW(file_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) break;
    const DWORD error = GetLastError();
    if (!held_by_another(error)) return InPlaceFailure{"create", windows_error_text(error)};
    if (std::chrono::steady_clock::now() >= deadline) return InPlaceFailure{"create", in_use_text};
    Sleep(retry_pause_ms);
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
    Sleep(retry_pause_ms);
  }
  if (!CloseHandle(file)) return InPlaceFailure{"close", windows_error_text(GetLastError())};
  return std::nullopt;
}
