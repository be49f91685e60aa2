// Reading TDLib's JSON objects: one set of helpers for the live client and the tools that share
// its session, so that a field of the wrong type or a missing one reads the same everywhere; and
// the few words the client's reports share (a duration, a session ended elsewhere).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "messaging/client.h"

/// The object's "@type", or "" when it is no object or has none.
std::string type_of(const nlohmann::json& object);

/// type_of as a view into `object` itself, for the updates that every message passes: no copy
/// is made, and the view lasts as long as `object` does.
std::string_view type_view(const nlohmann::json& object);

/// The integer field `key` of `object`, or 0 when it is missing or no integer.
std::int64_t integer(const nlohmann::json& object, const char* key);

/// The text field `key` of `object`, or "" when it is missing or no text.
std::string text_field(const nlohmann::json& object, const char* key);

/// True when `answer` is TDLib's "error" object.
bool is_error(const nlohmann::json& answer);

/// An error object as "CODE MESSAGE", for reports.
std::string error_text(const nlohmann::json& error);

/// The seconds that Telegram's flood control asks to wait when `answer` is error 429 "Too Many
/// Requests: retry after N"; nothing for any other answer.
std::optional<std::int64_t> flood_wait_seconds(const nlohmann::json& answer);

/// True when a chatMemberStatus makes the account a member: not left, not banned, and not a
/// creator or restricted user who is outside the chat (is_member false).
bool is_member_status(const nlohmann::json& status);

/// The end of a paid membership (chatMemberStatusMember's member_until_date), 0 when it has none.
std::int64_t member_until(const nlohmann::json& status);

/// A duration as the reports say it: "10 minutes", "30 seconds".
std::string duration_text(std::chrono::seconds duration);

/// The failure of a session ended elsewhere: what happened and how to log in again.
LoginNeeded session_ended();

/// TDLib's version from its answer to getOption "version" ("1.8.29"); "" when the answer holds none.
std::string tdlib_version_of(const nlohmann::json& option_value);

/// The number an optionValueInteger holds (TDLib writes its int64 as a string); nothing for any
/// other value.
std::optional<std::int64_t> option_integer(const nlohmann::json& option_value);

/// True when `version` ("1.8.29") is a known version older than major.minor.patch; an unknown
/// version ("") counts as the newest.
bool is_version_before(const std::string& version, int major, int minor, int patch);

/// `request` in the shape that TDLib `version` reads. Only addProxy differs among the requests
/// the client sends: before 1.8.61 it took the proxy's server, port and type as fields of its
/// own (addProxy server port enable type), since then a proxy object.
nlohmann::json request_for_version(nlohmann::json request, const std::string& version);
