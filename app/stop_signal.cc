#include "app/stop_signal.h"

#include <csignal>
#include <thread>

namespace {

volatile std::sig_atomic_t requested = 0;

extern "C" void record_stop(int signal_number) { requested = signal_number; }

}  // namespace

// ---- platform block: how the stop signals are caught ----
#ifdef _WIN32
void catch_stop_signals() {
  // The C runtime resets a handler to the default after one call, so a second Ctrl+C kills.
  std::signal(SIGINT, record_stop);
  std::signal(SIGTERM, record_stop);
}
#else
#include <signal.h>

void catch_stop_signals() {
  struct sigaction action {};
  action.sa_handler = record_stop;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a console read that waits for the user returns, so the stop is seen.
  // SA_RESETHAND: a second signal while the client closes ends the program at once.
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}
#endif
// ---- end of platform block ----

int stop_signal() { return requested; }

void pause_unless_stopped(std::chrono::milliseconds duration) {
  constexpr std::chrono::milliseconds slice{100};
  for (auto left = duration; left.count() > 0 && requested == 0; left -= slice)
    std::this_thread::sleep_for(left < slice ? left : slice);
}
