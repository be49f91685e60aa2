#include "platform/stop_signal.h"

#include <thread>

#include "settings.h"

// Alike on every system: only how a stop is recorded differs.
void pause_unless_stopped(std::chrono::milliseconds duration, const std::function<void()>& tick) {
  for (auto left = duration; left.count() > 0 && stop_signal() == 0; left -= pause_slice) {
    if (tick) tick();
    std::this_thread::sleep_for(left < pause_slice ? left : pause_slice);
  }
  if (tick) tick();
}
