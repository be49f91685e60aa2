#include "platform/tdjson_library.h"

#include <windows.h>

#include "platform/windows_text_win32.h"

#include <stdexcept>
#include <string>

namespace {

// The running program's full path.
std::wstring program_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (size == 0) throw std::runtime_error("cannot find the program's own path (error " + std::to_string(GetLastError()) + ")");
    if (size < path.size()) return path.substr(0, size);
    path.resize(path.size() * 2);  // cut short: a longer path
  }
}

// The DLLs of Microsoft's Visual C++ runtime that tdjson.dll imports. LoadLibrary fails alike
// (error 126) for a missing tdjson.dll and for a missing runtime, so each is looked for first.
constexpr const wchar_t* runtime_dlls[] = {L"vcruntime140.dll", L"vcruntime140_1.dll", L"msvcp140.dll"};

// Keeps Windows from showing an error box for a DLL that cannot be loaded, while it is alive.
class NoErrorBoxes {
 public:
  NoErrorBoxes() { SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &saved_); }
  ~NoErrorBoxes() { SetThreadErrorMode(saved_, nullptr); }
  NoErrorBoxes(const NoErrorBoxes&) = delete;
  NoErrorBoxes& operator=(const NoErrorBoxes&) = delete;

 private:
  DWORD saved_ = 0;
};

template <typename Function>
void look_up(HMODULE library, const char* name, const std::string& shown_path, Function& function) {
  const FARPROC address = GetProcAddress(library, name);
  if (address == nullptr) throw std::runtime_error("\"" + shown_path + "\" has no function " + name + ": it is no TDLib JSON library");
  function = reinterpret_cast<Function>(reinterpret_cast<void*>(address));
}

TdJsonLibrary load() {
  const std::wstring program = program_path();
  const std::size_t folder_end = program.find_last_of(L"\\/") + 1;
  const std::wstring path = program.substr(0, folder_end) + L"tdjson.dll";
  const std::string shown = utf8_of(path);
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
    throw std::runtime_error("TDLib's library \"" + shown + "\" is missing: put tdjson.dll from the package beside " +
                             utf8_of(program.substr(folder_end)));

  const NoErrorBoxes no_error_boxes;
  std::string missing;
  for (const wchar_t* dll : runtime_dlls) {
    if (LoadLibraryW(dll) == nullptr) missing += (missing.empty() ? "" : ", ") + utf8_of(dll);
  }
  if (!missing.empty())
    throw std::runtime_error("Microsoft's Visual C++ runtime, which tdjson.dll needs, is missing (not found: " + missing +
                             "): install the Microsoft Visual C++ 2015-2022 Redistributable (x64), vc_redist.x64.exe "
                             "from Microsoft's website");

  const HMODULE library = LoadLibraryW(path.c_str());
  if (library == nullptr) throw std::runtime_error("cannot load \"" + shown + "\": " + windows_error_text(GetLastError()));
  TdJsonLibrary functions{};
  look_up(library, "td_create_client_id", shown, functions.create_client_id);
  look_up(library, "td_send", shown, functions.send);
  look_up(library, "td_receive", shown, functions.receive);
  look_up(library, "td_execute", shown, functions.execute);
  look_up(library, "td_set_log_message_callback", shown, functions.set_log_message_callback);
  return functions;  // the library stays loaded as long as the program runs
}

}  // namespace

const TdJsonLibrary& tdjson_library() {
  static const TdJsonLibrary loaded = load();  // a failed load throws, and a later call tries again
  return loaded;
}

const char* newer_tdlib_advice() {
  return "put a newer tdjson.dll (TDLib for Windows x64) beside signal-reader.exe, or take a newer package of the reader";
}
