#include "platform/own_console.h"

#include <windows.h>

#include <io.h>

#include <ostream>

#include "platform/stop_signal.h"

namespace {

// Standard input's handle, when it is a console (as the console's other functions see it).
HANDLE console_input() {
  const intptr_t os_handle = _get_osfhandle(0);
  if (os_handle == -1) return nullptr;
  const auto handle = reinterpret_cast<HANDLE>(os_handle);
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) ? handle : nullptr;
}

// A window station that a person sees: not the hidden one of a task that runs whether the user
// is logged on or not, where a wait would never end.
bool on_a_visible_desktop() {
  USEROBJECTFLAGS flags{};
  DWORD needed = 0;
  const HWINSTA station = GetProcessWindowStation();
  return station != nullptr && GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &needed) &&
         (flags.dwFlags & WSF_VISIBLE) != 0;
}

}  // namespace

bool console_window_is_own() {
  // Room for two: a second process (the shell) is all it takes to share the window.
  DWORD processes[2];
  return console_input() != nullptr && GetConsoleProcessList(processes, 2) == 1 && on_a_visible_desktop();
}

void wait_for_enter_in_own_console(std::ostream& out) {
  if (!console_window_is_own()) return;
  const HANDLE input = console_input();
  out << "Press Enter to close this window." << std::flush;
  FlushConsoleInputBuffer(input);  // what was typed while the program ran
  // The console's key events, looked at each tenth of a second: a stop that comes meanwhile is
  // seen at once, whether or not Windows cut a read short for it.
  while (stop_signal() == 0) {
    const DWORD ready = WaitForSingleObject(input, 100);
    if (ready == WAIT_TIMEOUT) continue;
    if (ready != WAIT_OBJECT_0) return;
    INPUT_RECORD events[16];
    DWORD read = 0;
    if (!ReadConsoleInputW(input, events, static_cast<DWORD>(std::size(events)), &read)) return;
    for (DWORD i = 0; i < read; ++i) {
      const KEY_EVENT_RECORD& key = events[i].Event.KeyEvent;
      if (events[i].EventType == KEY_EVENT && key.bKeyDown && key.wVirtualKeyCode == VK_RETURN) {
        out << '\n' << std::flush;
        return;
      }
    }
  }
}
