#include "platform/local_time.h"

#include "settings.h"

// Alike on every system: only how the local time is found differs.
std::string local_time_stamp(std::int64_t seconds) {
  const std::tm local = local_time(static_cast<std::time_t>(seconds));
  char buffer[64];
  const std::size_t n = std::strftime(buffer, sizeof buffer, time_stamp_format, &local);
  return std::string(buffer, n);
}
