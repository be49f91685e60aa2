#include "platform/clocks.h"

#include "platform/local_time.h"
#include "platform/stop_signal.h"

std::string Clocks::time_stamp() const {
  // Asked twice for every command and once for every other message of a watched channel, while
  // it changes once a second: the text of the last second asked for is kept. Within one run a
  // second always reads the same local time, so the text is the same.
  const std::int64_t now = wall_seconds();
  if (now != stamped_second_ || stamp_.empty()) {
    stamp_ = time_stamp_at(now);
    stamped_second_ = now;
  }
  return stamp_;
}

namespace {

class SystemClocks final : public Clocks {
 public:
  Steady::time_point now() const override { return Steady::now(); }
  std::int64_t wall_seconds() const override {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  }
  std::string time_stamp_at(std::int64_t seconds) const override { return local_time_stamp(seconds); }
  int stop_signal() const override { return ::stop_signal(); }
  bool stop_hurried() const override { return stop_is_hurried(); }
};

}  // namespace

Clocks& system_clocks() {
  static SystemClocks clocks;
  return clocks;
}
