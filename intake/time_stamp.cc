#include "intake/time_stamp.h"

#include <ctime>

#include "platform/local_time.h"
#include "settings.h"

std::string time_stamp() {
  // Asked twice for every command and once for every other message of a watched channel, while
  // it changes once a second: the text of the last second asked for is kept (one per thread).
  // Within one run a second always reads the same local time, so the text is the same.
  thread_local std::int64_t cached_second = -1;
  thread_local std::string cached_text;
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  if (now != cached_second || cached_text.empty()) {
    cached_text = time_stamp_at(now);
    cached_second = now;
  }
  return cached_text;
}

std::string time_stamp_at(std::int64_t seconds) {
  const std::tm local = local_time(static_cast<std::time_t>(seconds));
  char buffer[64];
  const std::size_t n = std::strftime(buffer, sizeof buffer, time_stamp_format, &local);
  return std::string(buffer, n);
}
