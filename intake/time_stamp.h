#pragma once

#include <string>

/// The local time now, formatted "%Y.%m.%d %H:%M:%S" (for example "2026.12.16 06:12:03").
std::string time_stamp();
