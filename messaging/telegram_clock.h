// Telegram's time, as TDLib last told it: a PC clock that is off must neither make live posts
// look old nor old posts look new.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

/// Seconds since the Unix epoch by Telegram's clock: TDLib's "unix_time" option, kept as its
/// offset from the system clock; the system clock itself until TDLib has told it.
class TelegramClock {
 public:
  /// `system` gives the system clock's seconds since the Unix epoch.
  explicit TelegramClock(std::function<std::int64_t()> system);

  /// TDLib's updateOption "unix_time": Telegram's time is `unix_time` now.
  void told(std::int64_t unix_time);

  /// Telegram's time now.
  std::int64_t now() const;

 private:
  std::function<std::int64_t()> system_;
  std::int64_t offset_ = 0;
};

/// The system clock's seconds since the Unix epoch.
std::int64_t system_seconds();
