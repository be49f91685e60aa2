/*
 * Reads the application's id and hash through a lookup the caller supplies, and checks each before
 * use. The id must be a positive decimal that fits in 32 bits, and the hash must be 32 lowercase
 * hexadecimal characters. The id is checked before the hash is looked up, so a bad id is reported
 * even when the hash is also wrong. Error messages name the variable and what it should hold, but
 * never echo the hash.
 */
#include "app/credentials.h"

#include <limits>
#include <stdexcept>

#include "platform/environment.h"
#include "settings.h"

namespace {

constexpr const char* id_variable = "TELEGRAM_API_ID";
constexpr const char* hash_variable = "TELEGRAM_API_HASH";
// Both places the operator may have meant to set it.
std::string not_set() { return " is not set (neither in the environment nor in " + std::string(settings_file_name) + ")"; }
constexpr const char* where_to_get = " (shown for your application at https://my.telegram.org)";

std::optional<std::int32_t> positive_int32(const std::string& text) {
  // At most 10 digits keeps the 64-bit accumulator from overflowing before the range check. A
  // leading '0' rejects both "0" and "012", and a sign such as "-5" fails in the digit loop.
  if (text.empty() || text.size() > 10 || text[0] == '0') return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  // Ten digits can still pass the 32-bit maximum: "2147483647" is accepted, "2147483648" is
  // rejected here.
  if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

bool is_api_hash(const std::string& text) {
  if (text.size() != 32) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

Credentials read_credentials(const EnvironmentLookup& lookup) {
  const std::optional<std::string> id_text = lookup(id_variable);
  // An empty value counts as not set, so it gets the same message as a missing variable.
  if (!id_text || id_text->empty())
    throw std::runtime_error(std::string(id_variable) + not_set() + "; expected the api_id of your Telegram application" +
                             where_to_get + ", a positive whole number");
  const std::optional<std::int32_t> api_id = positive_int32(*id_text);
  if (!api_id)
    throw std::runtime_error(std::string(id_variable) +
                             " is malformed; expected a positive whole number of at most 10 digits, such as 1234567");
  const std::optional<std::string> hash = lookup(hash_variable);
  if (!hash || hash->empty())
    throw std::runtime_error(std::string(hash_variable) + not_set() + "; expected the api_hash of your Telegram application" +
                             where_to_get + ", 32 lowercase hexadecimal characters");
  if (!is_api_hash(*hash))
    throw std::runtime_error(std::string(hash_variable) +
                             " is malformed; expected 32 lowercase hexadecimal characters (0-9, a-f); its value is not shown");
  return {*api_id, *hash};
}

std::optional<std::string> process_environment(const char* name) { return environment_variable(name); }
