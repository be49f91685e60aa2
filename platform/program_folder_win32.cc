/*
 * Finds the running program's path, makes its folder the working folder, and checks that a file
 * can be made there, since the reader keeps its session and settings beside the program.
 * enter_program_folder splits the path at its last slash or backslash, changes directory first,
 * and only then probes writability. Each failure throws std::runtime_error naming the folder, the
 * program and Windows' reason. program_settings_folder gives the same folder in UTF-8 without
 * changing the working folder.
 */
#include "platform/program_folder.h"
#include "platform/program_folder_win32.h"

#include <windows.h>

#include <stdexcept>
#include <string>

#include "platform/windows_text_win32.h"

namespace {

// The running program's full path.
std::wstring program_path() {
  // Starts at MAX_PATH (260) wide characters; a longer path grows the buffer below.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (size == 0) throw std::runtime_error("cannot find the program's own path: " + windows_error_text(GetLastError()));
    // A result shorter than the buffer is the whole path; one equal to it means it was cut short
    // (260 of 260), so the buffer doubles to 520 and the call repeats.
    if (size < path.size()) return path.substr(0, size);
    path.resize(path.size() * 2);  // cut short: a longer path
  }
}

}  // namespace

std::string why_not_writable(const std::wstring& folder) {
  // A name of this process's own and of this moment: the reader and signal-chats may look at once.
  const std::wstring probe = folder + L"\\.signal-reader-write-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                             std::to_wstring(GetTickCount64());
  const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  // Any failure, denied access among them, gives Windows' text; on success, closing the handle
  // deletes the probe file.
  if (file == INVALID_HANDLE_VALUE) return windows_error_text(GetLastError());
  CloseHandle(file);
  return "";
}

void work_in_program_folder() { enter_program_folder(program_path()); }

void enter_program_folder(const std::wstring& program) {
  const std::size_t name_start = program.find_last_of(L"\\/");
  if (name_start == std::wstring::npos) throw std::runtime_error("the program's own path has no folder: " + utf8_of(program));
  // The root of a drive keeps its backslash ("C:\"): "C:" alone is that drive's current folder.
  const std::wstring folder = program.substr(0, name_start == 2 ? 3 : name_start);
  const std::string shown = utf8_of(folder);
  const std::string name = utf8_of(program.substr(name_start + 1));
  if (!SetCurrentDirectoryW(folder.c_str()))
    throw std::runtime_error("cannot work in the folder \"" + shown + "\" that holds " + name + ": " +
                             windows_error_text(GetLastError()));
  // Passed without a drive root's backslash because the probe adds its own: "C:" becomes
  // "C:\.signal-reader-write-test-…".
  const std::string reason = why_not_writable(program.substr(0, name_start));
  if (!reason.empty())
    throw std::runtime_error("the folder \"" + shown + "\" that holds " + name +
                             " cannot be written, and the reader keeps its session and settings there: " + reason +
                             "; move the programs into a folder of your own, such as C:\\Users\\you\\signal-reader");
}

std::string program_settings_folder() {
  const std::wstring program = program_path();
  const std::size_t name_start = program.find_last_of(L"\\/");
  // A path with no separator gives "." (the working folder) instead of throwing.
  return utf8_of(name_start == std::wstring::npos ? L"." : program.substr(0, name_start));
}
