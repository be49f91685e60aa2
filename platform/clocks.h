// The program's clocks and its stop, in one value made once at the start (system_clocks) and
// passed down to every part that waits, dates or stamps something or looks for a stop. Tests
// pass one fake (testing/fake_clocks.h) in its place, so that no part of a test runs on a real
// clock beside a faked one.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

class Clocks {
 public:
  using Steady = std::chrono::steady_clock;
  virtual ~Clocks() = default;

  /// The steady clock, for every wait, budget and grace.
  virtual Steady::time_point now() const = 0;
  /// The system clock's seconds since the Unix epoch.
  virtual std::int64_t wall_seconds() const = 0;
  /// The local time of `seconds` since the Unix epoch, formatted "%Y.%m.%d %H:%M:%S".
  virtual std::string time_stamp_at(std::int64_t seconds) const = 0;
  /// The console's time stamp: the local time now, in that format. Formatted once a second.
  virtual std::string time_stamp() const;
  /// The stop asked, by the number of its POSIX signal (platform/stop_signal.h); 0 while none was.
  virtual int stop_signal() const = 0;
  /// True when the system ends the process a few seconds after the stop asked.
  virtual bool stop_hurried() const = 0;

  bool stop_requested() const { return stop_signal() != 0; }

  /// Telegram's time: seconds since the Unix epoch by Telegram's clock, as TDLib last told it,
  /// kept as its offset from the system clock (the system clock until told), so that a PC clock
  /// that is off neither makes live posts look old nor old posts look new.
  std::int64_t telegram_seconds() const { return wall_seconds() + telegram_offset_; }
  /// TDLib's "unix_time" option: Telegram's time is `unix_time` now.
  void telegram_time_is(std::int64_t unix_time) { telegram_offset_ = unix_time - wall_seconds(); }

 private:
  std::int64_t telegram_offset_ = 0;
  mutable std::int64_t stamped_second_ = -1;
  mutable std::string stamp_;
};

/// The process's own clocks: the steady and the system clock, local time, and the stops that
/// platform/stop_signal.h records.
Clocks& system_clocks();
