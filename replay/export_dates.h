// The dates of a Telegram Desktop export: "date_unixtime", the seconds since the Unix epoch as a
// string of digits, and in older exports that lack it "date", the exporting computer's clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// Seconds since the Unix epoch of a "date_unixtime": decimal digits only, no sign; nothing for
/// any other text or a number beyond 64 bits.
std::optional<std::int64_t> seconds_of(std::string_view digits);

/// Seconds since the Unix epoch of a "date" such as "2020-09-15T12:34:56", the exporting
/// computer's clock without its zone: taken as local time here, a time that a clock change
/// repeats or skips as mktime takes it. Nothing for any other form or an impossible date.
std::optional<std::int64_t> local_seconds_of(const std::string& text);
