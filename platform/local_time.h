// The local calendar time of an instant, safe to ask from any thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

/// `when` in the local time zone, as std::localtime gives it but without its shared result.
std::tm local_time(std::time_t when);

/// `seconds` since the Unix epoch in the local time zone, formatted as every console time stamp
/// ("%Y.%m.%d %H:%M:%S", for example "2026.12.16 06:12:03").
std::string local_time_stamp(std::int64_t seconds);
