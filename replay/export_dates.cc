/*
 * Reads the two date forms of an export. seconds_of takes a decimal string with from_chars and
 * requires the whole text to be used. local_seconds_of checks a fixed pattern and the calendar,
 * then hands the fields to mktime as local time.
 */
#include "replay/export_dates.h"

#include <charconv>
#include <ctime>
#include <system_error>

namespace {

// Gregorian rule: 2024 and 2000 are leap years, 2100 is not.
bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

std::optional<std::int64_t> seconds_of(std::string_view digits) {
  std::int64_t seconds = 0;
  const char* const end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, seconds);
  // from_chars would accept a leading minus, so it is refused here. stop != end refuses trailing
  // text such as "6a", and the error refuses 9223372036854775808, which is beyond int64.
  if (digits.empty() || digits.front() == '-' || error != std::errc() || stop != end) return std::nullopt;
  return seconds;
}

std::optional<std::int64_t> local_seconds_of(const std::string& text) {
  constexpr std::string_view form = "0000-00-00T00:00:00";
  if (text.size() != form.size()) return std::nullopt;
  for (std::size_t i = 0; i < form.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    // Each '0' in the form stands for a digit and every other character must match exactly, so
    // "2020-09-15 12:34:56" fails on the space.
    if (form[i] == '0' ? !digit : text[i] != form[i]) return std::nullopt;
  }
  const auto field = [&](std::size_t at, std::size_t length) {
    int value = 0;
    std::from_chars(text.data() + at, text.data() + at + length, value);  // digits only, as checked above
    return value;
  };
  const int year = field(0, 4), month = field(5, 2), day = field(8, 2);
  const int hour = field(11, 2), minute = field(14, 2), second = field(17, 2);
  constexpr int days_in[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The day is checked against its month, with one extra day for February only in a leap year:
  // 2024-02-29 passes and 2023-02-29 does not.
  if (year < 1970 || month < 1 || month > 12 || day < 1 ||
      day > days_in[month - 1] + (month == 2 && is_leap_year(year) ? 1 : 0) || hour > 23 || minute > 59 || second > 59)
    return std::nullopt;
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;  // whether summer time applies is the library's to know
  const std::time_t seconds = std::mktime(&local);
  // The year check alone does not cover the start of 1970: east of UTC, local midnight on
  // 1970-01-01 falls before the epoch and is refused here.
  if (seconds < 0) return std::nullopt;  // also mktime's failure
  return static_cast<std::int64_t>(seconds);
}
