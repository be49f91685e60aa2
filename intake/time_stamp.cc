#include "intake/time_stamp.h"

#include <ctime>

#include "settings.h"

std::string time_stamp() { return time_stamp_at(static_cast<std::int64_t>(std::time(nullptr))); }

std::string time_stamp_at(std::int64_t seconds) {
  const auto when = static_cast<std::time_t>(seconds);
  std::tm local{};
  // Platform-specific: the thread-safe localtime differs between Windows and POSIX.
#ifdef _WIN32
  localtime_s(&local, &when);
#else
  localtime_r(&when, &local);
#endif
  char buffer[64];
  const std::size_t n = std::strftime(buffer, sizeof buffer, time_stamp_format, &local);
  return std::string(buffer, n);
}
