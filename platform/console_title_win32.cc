#include "platform/console_title.h"

#include <windows.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/process_end.h"
#include "platform/windows_text_win32.h"

namespace {

// The window's title before the program's first one, put back at the end: from cmd or
// PowerShell the window is the shell's.
std::wstring saved_title;
bool saved = false;
std::once_flag restored;

void restore_title() {
  std::call_once(restored, [] {
    if (saved) SetConsoleTitleW(saved_title.c_str());
  });
}

}  // namespace

void show_console_title(const std::string& title) {
  if (GetConsoleWindow() == nullptr) return;
  if (!saved) {
    std::wstring before(1024, L'\0');
    before.resize(GetConsoleTitleW(before.data(), static_cast<DWORD>(before.size())));
    saved_title = std::move(before);
    saved = true;
    // Both ways out: main's return, and the programs' own end at once.
    std::atexit(restore_title);
    before_process_end(restore_title);
  }
  SetConsoleTitleW(utf16_of(title).c_str());
}
