#include "platform/stop_signal.h"

#include <thread>

// Alike on every system: only how a stop is recorded differs.
void pause_unless_stopped(std::chrono::milliseconds duration, const std::function<void()>& tick) {
  constexpr std::chrono::milliseconds slice{100};
  for (auto left = duration; left.count() > 0 && stop_signal() == 0; left -= slice) {
    if (tick) tick();
    std::this_thread::sleep_for(left < slice ? left : slice);
  }
  if (tick) tick();
}
