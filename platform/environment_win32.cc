#include "platform/environment.h"

#include <windows.h>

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
