// The local calendar time of an instant, safe to ask from any thread.
#pragma once

#include <ctime>

/// `when` in the local time zone, as std::localtime gives it but without its shared result.
std::tm local_time(std::time_t when);
