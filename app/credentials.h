// The Telegram application's credentials, which the operator supplies in the environment or the
// settings file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

/// The application id and hash under which the client logs in.
struct Credentials {
  std::int32_t api_id = 0;
  std::string api_hash;  ///< never printed, logged or written
};

/// Looks an operator's setting up by its variable's name: its value, or nothing when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

/// Reads `api_id` from TELEGRAM_API_ID (a positive whole number) and `api_hash` from
/// TELEGRAM_API_HASH (32 lowercase hexadecimal characters). Throws std::runtime_error naming
/// the variable that is missing or malformed and what is expected; the hash is never shown.
Credentials read_credentials(const EnvironmentLookup& lookup);

/// The process environment, in UTF-8 (see environment_variable).
std::optional<std::string> process_environment(const char* name);
