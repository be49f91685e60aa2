#include "platform/console.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdlib>
#include <iostream>
#include <mutex>

#include "platform/process_end.h"
#include "platform/stop_signal.h"
#include "platform/utf16.h"

namespace {

// The handle behind a C stream, when it is a console.
HANDLE console_of(std::FILE* stream) {
  const intptr_t os_handle = _get_osfhandle(_fileno(stream));
  if (os_handle == -1) return nullptr;
  const auto handle = reinterpret_cast<HANDLE>(os_handle);
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) ? handle : nullptr;
}

// The console's output code page before the program set UTF-8: the console is shared with the
// shell that started the program, which gets its own back.
UINT saved_output_code_page = 0;
std::once_flag restored;

void restore_output_code_page() {
  std::call_once(restored, [] {
    if (saved_output_code_page != 0) SetConsoleOutputCP(saved_output_code_page);
  });
}

// One line typed at the console, through its wide interface: the console's byte reads give
// nothing right outside the code page (and nothing at all outside ASCII in UTF-8). Ctrl+Z first
// on the line ends the input, as for the C runtime.
bool read_typed_line(HANDLE console, std::string& line) {
  line.clear();
  Utf16ToUtf8 text;
  bool first = true;
  wchar_t buffer[1024];
  while (true) {
    DWORD read = 0;
    if (!ReadConsoleW(console, buffer, static_cast<DWORD>(std::size(buffer)), &read, nullptr) || read == 0) {
      // Ctrl+C ends the read at once, and Windows calls the stop's handler on a thread of its
      // own: wait for it to record the stop, so that the caller sees a stop, not an end.
      if (GetLastError() != ERROR_OPERATION_ABORTED) return false;
      for (int waited = 0; waited < 100 && stop_signal() == 0; ++waited) Sleep(10);
      if (stop_signal() != 0) return false;
      continue;  // a Ctrl+C that stops nothing: go on reading
    }
    if (first && buffer[0] == 0x1A) return false;
    first = false;
    for (DWORD i = 0; i < read; ++i) {
      if (buffer[i] == L'\n') {
        text.finish(line);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
      }
      text.add(static_cast<char16_t>(buffer[i]), line);
    }
  }
}

}  // namespace

void set_up_standard_streams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  if (console_of(stdout) != nullptr || console_of(stderr) != nullptr) {
    const UINT code_page = GetConsoleOutputCP();
    if (code_page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
      saved_output_code_page = code_page;
      // Both ways out: main's return, and the programs' own end at once.
      std::atexit(restore_output_code_page);
      before_process_end(restore_output_code_page);
    }
  }
}

bool is_terminal(std::FILE* stream) { return console_of(stream) != nullptr; }

bool read_console_line(std::istream& in, std::string& line) {
  if (&in == &std::cin) {
    if (const HANDLE console = console_of(stdin)) return read_typed_line(console, line);
  }
  return static_cast<bool>(std::getline(in, line));
}

bool read_hidden_console_line(std::istream& in, std::ostream& out, std::string& line) {
  const HANDLE console = &in == &std::cin ? console_of(stdin) : nullptr;
  if (console == nullptr) return static_cast<bool>(std::getline(in, line));
  DWORD saved = 0;
  GetConsoleMode(console, &saved);
  const bool hidden = SetConsoleMode(console, saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  const bool read = read_typed_line(console, line);
  if (hidden) {
    SetConsoleMode(console, saved);
    out << '\n' << std::flush;  // the Enter that was typed was not echoed either
  }
  return read;
}
