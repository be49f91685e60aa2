// Test support: the one fake of the program's clocks and stop. Nothing in it moves by itself:
// the steady clock moves when the stand-in TDLib (testing/fake_tdlib.h) or the test moves it,
// the wall clock when the test sets it, and a stop is asked when the test asks it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/clocks.h"

class FakeClocks final : public Clocks {
 public:
  /// The steady clock's time; the real steady clock's with `real_time`.
  Steady::time_point steady{};
  bool real_time = false;
  /// The system clock's seconds; `wall_from` gives them instead where set.
  std::int64_t wall = 1700000000;
  std::function<std::int64_t()> wall_from;
  /// The console's time stamp, the same for every line unless `stamp_from` gives them.
  std::string stamp = "2026.01.02 03:04:05";
  std::function<std::string()> stamp_from;
  /// The stop: the signal asked (0 for none), or what `stop_from` tells where set.
  int stop = 0;
  std::function<int()> stop_from;
  /// Whether the stop is one that the system ends the process soon after; `hurried_from` tells
  /// instead where set.
  bool hurried = false;
  std::function<bool()> hurried_from;

  Steady::time_point now() const override { return real_time ? Steady::now() : steady; }
  std::int64_t wall_seconds() const override { return wall_from ? wall_from() : wall; }
  /// A date as the warnings show it: its seconds, so that a test reads them plainly, or what
  /// `stamp_at_from` makes of them where set.
  std::function<std::string(std::int64_t)> stamp_at_from;
  std::string time_stamp_at(std::int64_t seconds) const override {
    return stamp_at_from ? stamp_at_from(seconds) : std::to_string(seconds);
  }
  std::string time_stamp() const override { return stamp_from ? stamp_from() : stamp; }
  int stop_signal() const override { return stop_from ? stop_from() : stop; }
  bool stop_hurried() const override { return hurried_from ? hurried_from() : hurried; }
};
