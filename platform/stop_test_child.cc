// A program that stops as the reader does, for the tests that play the system's stops from
// outside: it says "ready", waits for a stop, says which one came (and whether the system ends
// the process soon), waits for a line on standard input while it "closes", and ends with the
// stop's status.
#include <chrono>
#include <iostream>
#include <string>

#include "platform/console.h"
#include "platform/process_end.h"
#include "platform/stop_signal.h"

int main() {
  set_up_standard_streams();
  catch_stop_signals();
  std::cout << "ready" << std::endl;
  while (stop_signal() == 0) pause_unless_stopped(std::chrono::seconds(1));
  std::cout << "stop " << stop_signal() << (stop_is_hurried() ? " hurried" : "") << std::endl;
  std::string closed;
  std::getline(std::cin, closed);
  end_process_now(stopped_status(stop_signal()));
}
