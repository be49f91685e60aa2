#include "platform/stop_signal.h"

#include <csignal>

#include <signal.h>

namespace {

volatile std::sig_atomic_t requested = 0;

// The first stop is recorded. A second Ctrl+C or SIGTERM ends the program at once (by the
// default action, so the status says which signal); a repeated SIGHUP does not, since a closing
// terminal sends it twice (the kernel, then the shell to its jobs).
extern "C" void record_stop(int signal_number) {
  if (requested == 0) {
    requested = signal_number;
    return;
  }
  if (signal_number == SIGHUP) return;
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal_number, &fallback, nullptr);
  raise(signal_number);
}

}  // namespace

void catch_stop_signals() {
  struct sigaction action {};
  action.sa_handler = record_stop;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a console read that waits for the user returns, so the stop is seen.
  action.sa_flags = 0;
  for (const int stop : {SIGINT, SIGTERM, SIGHUP}) sigaction(stop, &action, nullptr);
  // A console piped into a program that ended (`| tee` with its terminal gone) makes writes
  // fail instead of ending the reader; handlings and signal files go on.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

int stop_signal() { return requested; }

// A process on Linux is never ended for a stop it caught.
bool stop_is_hurried() { return false; }
