// A program for the tests of a console window of its own, started by them in the ways Windows
// starts a program: it waits for Enter as the reader does at a failure's end, and tells by its
// exit status whether its window was its own (100) or not (200), plus the stop that came (2 for
// Ctrl+C). With the argument "stop", a Ctrl+C comes a moment after it started, as though typed.
#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include "platform/own_console.h"
#include "platform/process_end.h"
#include "platform/stop_events_win32.h"
#include "platform/stop_signal.h"

int main(int argc, char** argv) {
  catch_stop_signals();
  if (argc > 1 && std::string(argv[1]) == "stop")
    std::thread([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      handle_console_event(CTRL_C_EVENT);
    }).detach();
  const bool own = console_window_is_own();
  wait_for_enter_in_own_console(std::cout);
  end_process_now((own ? 100 : 200) + stop_signal());
}
