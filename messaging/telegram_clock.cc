/*
 * Keeps Telegram's time as an offset from an injected system clock: told() stores the difference
 * once, and now() adds that offset to each fresh system reading.
 */
#include "messaging/telegram_clock.h"

#include <chrono>
#include <utility>

TelegramClock::TelegramClock(std::function<std::int64_t()> system) : system_(std::move(system)) {}

void TelegramClock::told(std::int64_t unix_time) { offset_ = unix_time - system_(); }

std::int64_t TelegramClock::now() const { return system_() + offset_; }

std::int64_t system_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}
