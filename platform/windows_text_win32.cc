/*
 * Converts between Windows' UTF-16 and UTF-8 in two calls each: the first asks for the size, and
 * the second fills a buffer of that size. windows_error_text turns an error code into one line of
 * text.
 */
#include "platform/windows_text_win32.h"

std::string utf8_of(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int length = static_cast<int>(wide.size());
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring utf16_of(const std::string& text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, out.data(), size);
  return out;
}

std::string windows_error_text(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD size = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                    nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // FormatMessageW allocates text only when it succeeds; size counts its wide characters.
  std::wstring message = size != 0 ? std::wstring(text, size) : std::wstring();
  LocalFree(text);
  // Drops the trailing line break, spaces and full stop of a system message, so that the text sits
  // on one line before "(error N)".
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ' || message.back() == L'.'))
    message.pop_back();
  // Code 126 with no system text gives "(error 126)"; with text it gives "<text> (error 126)".
  return (message.empty() ? "" : utf8_of(message) + " ") + "(error " + std::to_string(code) + ")";
}
