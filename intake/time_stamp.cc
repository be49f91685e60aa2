#include "intake/time_stamp.h"

#include <ctime>

#include "settings.h"

std::string time_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // Platform-specific: the thread-safe localtime differs between Windows and POSIX.
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  char buffer[64];
  const std::size_t n = std::strftime(buffer, sizeof buffer, time_stamp_format, &local);
  return std::string(buffer, n);
}
