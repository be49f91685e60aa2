/*
 * Runs read_credentials over a table of environments, each served by a lookup lambda over a map.
 * Each case checks either the parsed id and hash or the exact failure message. The cases cover ids
 * that are missing, empty, zero, negative, with a leading zero, with a trailing space, or one past
 * the maximum, and hashes that are short, long, uppercase or not hexadecimal. Every failure is
 * also checked not to contain the hash it was given.
 */
#include "app/credentials.h"

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr const char* hash = "0123456789abcdef0123456789abcdef";

TEST(Credentials, ReadsAndChecksBothVariablesWithoutEverShowingTheHash) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> environment;
    std::int32_t api_id;  // 0: a failure is expected
    std::string failure;
  };
  // The expected texts spell out the settings file name that not_set() inserts, so changing that
  // name or the wording breaks these comparisons.
  const std::string id_missing =
      "TELEGRAM_API_ID is not set (neither in the environment nor in signal-reader.env); expected the api_id of your Telegram application (shown for your application at "
      "https://my.telegram.org), a positive whole number";
  const std::string id_malformed =
      "TELEGRAM_API_ID is malformed; expected a positive whole number of at most 10 digits, such as 1234567";
  const std::string hash_missing =
      "TELEGRAM_API_HASH is not set (neither in the environment nor in signal-reader.env); expected the api_hash of your Telegram application (shown for your application at "
      "https://my.telegram.org), 32 lowercase hexadecimal characters";
  const std::string hash_malformed =
      "TELEGRAM_API_HASH is malformed; expected 32 lowercase hexadecimal characters (0-9, a-f); its value is not shown";
  const std::vector<Case> cases = {
      {"both well formed", {{"TELEGRAM_API_ID", "94575"}, {"TELEGRAM_API_HASH", hash}}, 94575, ""},
      {"largest id", {{"TELEGRAM_API_ID", "2147483647"}, {"TELEGRAM_API_HASH", hash}}, 2147483647, ""},
      {"id missing", {{"TELEGRAM_API_HASH", hash}}, 0, id_missing},
      {"id empty", {{"TELEGRAM_API_ID", ""}, {"TELEGRAM_API_HASH", hash}}, 0, id_missing},
      {"id zero", {{"TELEGRAM_API_ID", "0"}, {"TELEGRAM_API_HASH", hash}}, 0, id_malformed},
      {"id negative", {{"TELEGRAM_API_ID", "-5"}, {"TELEGRAM_API_HASH", hash}}, 0, id_malformed},
      {"id with a leading zero", {{"TELEGRAM_API_ID", "012"}, {"TELEGRAM_API_HASH", hash}}, 0, id_malformed},
      {"id with a space", {{"TELEGRAM_API_ID", "94575 "}, {"TELEGRAM_API_HASH", hash}}, 0, id_malformed},
      {"id too large", {{"TELEGRAM_API_ID", "2147483648"}, {"TELEGRAM_API_HASH", hash}}, 0, id_malformed},
      {"hash missing", {{"TELEGRAM_API_ID", "94575"}}, 0, hash_missing},
      {"hash too short", {{"TELEGRAM_API_ID", "94575"}, {"TELEGRAM_API_HASH", std::string(hash).substr(1)}}, 0, hash_malformed},
      {"hash too long", {{"TELEGRAM_API_ID", "94575"}, {"TELEGRAM_API_HASH", std::string(hash) + "0"}}, 0, hash_malformed},
      {"hash in capitals", {{"TELEGRAM_API_ID", "94575"}, {"TELEGRAM_API_HASH", "0123456789ABCDEF0123456789ABCDEF"}}, 0,
       hash_malformed},
      {"hash not hexadecimal", {{"TELEGRAM_API_ID", "94575"}, {"TELEGRAM_API_HASH", "0123456789abcdef0123456789abcdeg"}}, 0,
       hash_malformed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Captures the case by reference; a name absent from the map gives nullopt, just like an unset
    // variable.
    const EnvironmentLookup lookup = [&c](const char* name) -> std::optional<std::string> {
      const auto it = c.environment.find(name);
      if (it == c.environment.end()) return std::nullopt;
      return it->second;
    };
    // A nonzero expected id selects the success path; every success case uses the shared hash, so
    // the result is compared to it directly.
    if (c.api_id != 0) {
      const Credentials credentials = read_credentials(lookup);
      EXPECT_EQ(credentials.api_id, c.api_id);
      EXPECT_EQ(credentials.api_hash, hash);
      continue;
    }
    try {
      read_credentials(lookup);
      // Reached only when read_credentials returned normally where a failure was expected.
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& failure) {
      EXPECT_EQ(failure.what(), c.failure);
      const auto given = c.environment.find("TELEGRAM_API_HASH");
      // Values of two characters or fewer are skipped, since such short text could appear in any
      // message by chance. The 31-character value of "hash too short" must not appear.
      if (given != c.environment.end() && given->second.size() > 2) {
        EXPECT_EQ(std::string(failure.what()).find(given->second), std::string::npos);
      }
    }
  }
}

}  // namespace
