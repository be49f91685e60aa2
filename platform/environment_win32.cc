#include "platform/environment.h"

#include <windows.h>

#include <cwchar>
#include <string_view>

#include "platform/windows_text_win32.h"

std::optional<std::string> environment_variable(const char* name) {
  // The process's own block, not the C runtime's copy: that one is made from the narrow
  // environment in the code page, which loses what the code page cannot hold.
  const std::wstring wide_name(name, name + std::char_traits<char>::length(name));
  std::wstring value(64, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD size = GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (size == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (size < value.size()) {
      value.resize(size);
      return utf8_of(value);
    }
    value.resize(size);  // too small: `size` counts the terminating null as well
  }
}

std::vector<std::string> environment_names() {
  std::vector<std::string> names;
  wchar_t* const block = GetEnvironmentStringsW();
  if (block == nullptr) return names;
  // NAME=value strings one after another, each ended by a null, the block by another. A name of
  // its own that begins with "=" (a drive's folder, "=C:") is Windows' and no setting.
  for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    const std::wstring_view text(entry);
    const std::size_t equals = text.find(L'=', 1);
    if (text.front() != L'=') names.push_back(utf8_of(std::wstring(text.substr(0, equals))));
  }
  FreeEnvironmentStringsW(block);
  return names;
}

std::string host_name() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(name, &size)) return "";
  return utf8_of(std::wstring(name, size));
}
