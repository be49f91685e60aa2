#include "platform/process_end.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<void (*)()> undo_steps[4];

}  // namespace

// mingw's runtime has no quick_exit; ExitProcess would still run each DLL's detach code, and
// TerminateProcess runs none.
void end_process_now(int status) {
  for (auto& undo : undo_steps)
    if (void (*step)() = undo.exchange(nullptr)) step();
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  std::_Exit(status);  // not reached
}

void before_process_end(void (*undo)()) {
  for (auto& slot : undo_steps) {
    void (*empty)() = nullptr;
    if (slot.compare_exchange_strong(empty, undo)) return;
  }
}
