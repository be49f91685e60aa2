#include "testing/wine.h"

#include <windows.h>

// Wine's ntdll has a function of its own that Windows' lacks.
bool under_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
