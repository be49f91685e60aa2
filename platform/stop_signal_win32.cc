#include "platform/stop_signal.h"

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "platform/process_end.h"
#include "platform/stop_events_win32.h"
#include "settings.h"

namespace {

// The POSIX numbers by which the stops are told, and their statuses derived.
constexpr int hangup = 1;
constexpr int interrupt = 2;
constexpr int terminate = 15;

std::atomic<int> requested{0};
std::atomic<bool> hurried{false};

// Records the stop unless one came before.
void record(int signal_number) {
  int none = 0;
  requested.compare_exchange_strong(none, signal_number);
}

// Windows ends the process as soon as the handler returns, and a few seconds after the event
// anyway: the handler holds it while the program closes (the program's own end ends the process,
// this thread with it). When the time is up, the process ends with the stop's status rather
// than Windows' own.
[[noreturn]] void hold_until_closed(int signal_number) {
  hurried = true;
  record(signal_number);
  Sleep(static_cast<DWORD>(hurried_close_limit.count()));
  end_process_now(stopped_status(requested));
}

// Log-off and shut-down reach a process that loads user32.dll (TDLib does) only through a
// window: a hidden top-level one (a message-only window gets no broadcasts).
LRESULT CALLBACK stop_window_procedure(HWND window, UINT message, WPARAM w_param, LPARAM l_param) {
  switch (message) {
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      if (w_param) hold_until_closed(terminate);
      return 0;
    default:
      return DefWindowProcW(window, message, w_param, l_param);
  }
}

// Makes the window and runs its messages for as long as the process lives; `made` is told
// once the window is there (or could not be made).
void run_stop_window(std::promise<void>& made) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = stop_window_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = stop_window_class;
  const HWND window = RegisterClassW(&window_class) != 0
                          ? CreateWindowExW(0, stop_window_class, L"signal-reader", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                            nullptr, window_class.hInstance, nullptr)
                          : nullptr;
  made.set_value();
  if (window == nullptr) return;  // no window station: no session to end either
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
}

}  // namespace

BOOL WINAPI handle_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      // The first is recorded and closes with the grace; a second ends the program at once.
      if (requested != 0) end_process_now(stopped_status(interrupt));
      record(interrupt);
      return TRUE;
    case CTRL_CLOSE_EVENT:
      hold_until_closed(hangup);
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      hold_until_closed(terminate);
    default:
      return FALSE;
  }
}

void catch_stop_signals() {
  // Once: a handler registered twice would take one Ctrl+C for two.
  static std::once_flag caught;
  std::call_once(caught, [] {
    SetConsoleCtrlHandler(handle_console_event, TRUE);
    std::promise<void> made;
    std::future<void> window = made.get_future();
    std::thread([made = std::move(made)]() mutable { run_stop_window(made); }).detach();
    window.wait();
  });
}

int stop_signal() { return requested; }

bool stop_is_hurried() { return hurried; }
