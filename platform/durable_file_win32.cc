#include "platform/durable_file.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

// Windows' own words for `error`, without the line end it ends them with.
std::string reason(DWORD error) {
  char* text = nullptr;
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string said = length != 0 && text != nullptr ? std::string(text, length) : std::string();
  if (text != nullptr) LocalFree(text);
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' ' || said.back() == '.'))
    said.pop_back();
  return said.empty() ? "Windows error " + std::to_string(error) : said;
}

[[noreturn]] void fail(const std::string& step, const std::string& path, DWORD error) {
  throw std::runtime_error("cannot " + step + " \"" + path + "\": " + reason(error));
}

// The path as the C++ library's own files name it (narrow names in the system's code page).
std::wstring wide(const std::string& path) { return std::filesystem::path(path).wstring(); }

// Closes the handle on every way out.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  // Closes now, so that a failing close is seen; returns the error, or 0.
  DWORD close() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) ? 0 : GetLastError();
  }

 private:
  HANDLE handle_;
};

bool missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

}  // namespace

std::string staging_path(const std::string& path) { return path + ".new"; }

void write_file_durably(const std::string& path, std::string_view content) {
  const std::string staging = staging_path(path);
  const std::wstring staging_name = wide(staging);
  // A stale file of an earlier kill goes first, read-only or not: CREATE_NEW then makes the new
  // one ours. (A folder that is missing or no folder is left to the create, which names it.)
  SetFileAttributesW(staging_name.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!DeleteFileW(staging_name.c_str()) && !missing(GetLastError())) fail("remove the stale", staging, GetLastError());
  Handle file(CreateFileW(staging_name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) fail("create", staging, GetLastError());
  try {
    while (!content.empty()) {
      DWORD written = 0;
      const DWORD part = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1u << 30));
      if (!WriteFile(file.get(), content.data(), part, &written, nullptr)) fail("write", staging, GetLastError());
      content.remove_prefix(written);
    }
    if (!FlushFileBuffers(file.get())) fail("flush", staging, GetLastError());
    if (const DWORD error = file.close()) fail("close", staging, error);
    // Write-through: the replace itself has reached the disk when this returns.
    if (!MoveFileExW(staging_name.c_str(), wide(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      fail("rename \"" + staging + "\" over", path, GetLastError());
  } catch (...) {
    DeleteFileW(staging_name.c_str());
    throw;
  }
}
