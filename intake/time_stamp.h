#pragma once

#include <cstdint>
#include <string>

/// The local time now, formatted "%Y.%m.%d %H:%M:%S" (for example "2026.12.16 06:12:03").
std::string time_stamp();

/// The local time of `seconds` since the Unix epoch, in the same format.
std::string time_stamp_at(std::int64_t seconds);
