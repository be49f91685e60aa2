/*
 * Fills a tm owned by the caller through localtime_s, so that no shared result is used.
 */
#include "platform/local_time.h"

std::tm local_time(std::time_t when) {
  std::tm local{};
  localtime_s(&local, &when);
  return local;
}
