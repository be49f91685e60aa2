#include "platform/process_end.h"

#include <windows.h>

#include <cstdlib>

// mingw's runtime has no quick_exit; ExitProcess would still run each DLL's detach code, and
// TerminateProcess runs none.
void end_process_now(int status) {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  std::_Exit(status);  // not reached
}
