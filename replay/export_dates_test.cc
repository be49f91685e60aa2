/*
 * Checks both date readers: which digit strings seconds_of takes, and which texts local_seconds_of
 * refuses. Because local_seconds_of depends on the local zone, only differences between local
 * times are checked, never absolute values.
 */
#include "replay/export_dates.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

TEST(ExportDates, UnixtimeIsDecimalDigitsOnly) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> seconds;
  };
  // 9223372036854775807 is the int64 maximum; one more must be refused, not wrapped.
  const Case cases[] = {
      {"0", 0},
      {"1709546400", 1709546400},
      {"007", 7},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"9223372036854775808", std::nullopt},  // beyond 64 bits
      {"", std::nullopt},
      {"-6", std::nullopt},
      {"+6", std::nullopt},
      {" 6", std::nullopt},
      {"6 ", std::nullopt},
      {"6a", std::nullopt},
      {"1.5", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(seconds_of(c.text), c.seconds) << '"' << c.text << '"';
}

TEST(ExportDates, LocalTimesOfTheOneFormOlderExportsWrite) {
  // Each refused text breaks one rule: a separator, the length, a trailing zone, a non-digit, the
  // calendar, a time field, or a year before 1970.
  const char* const refused[] = {
      "2020-09-15 12:34:56", "2020-09-15T12:34", "2020-09-15T12:34:56Z", "2020-9-15T12:34:56", "2020-09-15T12:34:5x",
      "2023-02-29T10:00:00",  // no leap year
      "2100-02-29T10:00:00",  // a century is none, unless it is a 400th year
      "2024-04-31T10:00:00", "2024-13-01T10:00:00", "2024-00-10T10:00:00", "2024-01-00T10:00:00",
      "2024-03-04T24:00:00", "2024-03-04T10:60:00", "2024-03-04T10:00:60", "1969-12-31T12:00:00",
  };
  for (const char* text : refused) EXPECT_EQ(local_seconds_of(text), std::nullopt) << text;

  // In January, away from any clock change, local times keep their distances.
  const auto seconds = [](const char* text) {
    const std::optional<std::int64_t> value = local_seconds_of(text);
    EXPECT_TRUE(value) << text;
    return value.value_or(0);
  };
  // One hour apart gives 3600; a day and one second apart gives 86400 + 1 = 86401.
  EXPECT_EQ(seconds("2020-01-15T11:00:00") - seconds("2020-01-15T10:00:00"), 3600);
  EXPECT_EQ(seconds("2020-01-16T10:00:01") - seconds("2020-01-15T10:00:00"), 86401);
  // 2000 is a 400th year, so its February 29 is valid, unlike 2100's above.
  EXPECT_TRUE(local_seconds_of("2000-02-29T10:00:00"));
  EXPECT_TRUE(local_seconds_of("2024-02-29T23:59:59"));
}
