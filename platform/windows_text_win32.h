// Text from Windows' wide interfaces, turned into the UTF-8 used everywhere inside the programs.
// Only for the _win32.cc files.
#pragma once

#include <windows.h>

#include <string>

/// `wide` (UTF-16, as Windows gives it) as UTF-8.
std::string utf8_of(const std::wstring& wide);

/// `text` (UTF-8, as everywhere inside the programs) as UTF-16, for Windows' wide interfaces.
std::wstring utf16_of(const std::string& text);

/// Windows' own text for the error `code`, on one line, followed by "(error N)".
std::string windows_error_text(DWORD code);
