/*
 * Reads TDLib's JSON objects tolerantly: each accessor first checks that it has an object and that
 * the key exists with the expected type, and otherwise gives zero, an empty text or nothing. On
 * top of these sit readers for error answers, flood waits, member statuses and option values. A
 * dotted version comparison lets request_for_version reshape the one request whose fields moved
 * between TDLib releases.
 */
#include "messaging/td_objects.h"

#include <algorithm>
#include <charconv>
#include <string_view>

using nlohmann::json;

std::string type_of(const json& object) {
  if (!object.is_object()) return "";
  const auto it = object.find("@type");
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

std::string_view type_view(const json& object) {
  if (!object.is_object()) return {};
  const auto it = object.find("@type");
  return it != object.end() && it->is_string() ? std::string_view(it->get_ref<const std::string&>()) : std::string_view();
}

std::int64_t integer(const json& object, const char* key) {
  if (!object.is_object()) return 0;
  const auto it = object.find(key);
  return it != object.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

std::string text_field(const json& object, const char* key) {
  if (!object.is_object()) return "";
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

bool is_error(const json& answer) { return type_of(answer) == "error"; }

std::string error_text(const json& error) {
  return std::to_string(integer(error, "code")) + " " + text_field(error, "message");
}

// Only error 429 counts. For "Too Many Requests: retry after 35", from_chars parses the digits
// after the marker and stops at the first non-digit, giving 35. Nothing is given when no digit
// follows the marker or the number is negative.
std::optional<std::int64_t> flood_wait_seconds(const json& answer) {
  if (!is_error(answer) || integer(answer, "code") != 429) return std::nullopt;
  const std::string message = text_field(answer, "message");
  constexpr std::string_view marker = "retry after ";
  const std::size_t at = message.find(marker);
  if (at == std::string::npos) return std::nullopt;
  const char* first = message.data() + at + marker.size();
  const char* last = message.data() + message.size();
  std::int64_t seconds = 0;
  const auto [end, error] = std::from_chars(first, last, seconds);
  if (error != std::errc() || end == first || seconds < 0) return std::nullopt;
  return seconds;
}

bool is_member_status(const json& status) {
  const std::string type = type_of(status);
  // A creator or a restricted user may be outside the chat, so their is_member field decides, and
  // a missing field counts as false. Administrator and member statuses always mean membership;
  // left, banned and unknown types never do.
  if (type == "chatMemberStatusCreator" || type == "chatMemberStatusRestricted") return status.value("is_member", false);
  return type == "chatMemberStatusAdministrator" || type == "chatMemberStatusMember";
}

std::int64_t member_until(const json& status) {
  return type_of(status) == "chatMemberStatusMember" ? integer(status, "member_until_date") : 0;
}

std::string duration_text(std::chrono::seconds duration) {
  const auto seconds = duration.count();
  // Whole minutes read as minutes: 600 gives "10 minutes" and 60 gives "1 minute". Anything else
  // stays in seconds: 90 gives "90 seconds" and 0 gives "0 seconds".
  if (seconds >= 60 && seconds % 60 == 0) return std::to_string(seconds / 60) + (seconds == 60 ? " minute" : " minutes");
  return std::to_string(seconds) + " seconds";
}

// TDLib closed without being asked: the session was ended (from the phone's Settings → Devices,
// or by the service), and TDLib has deleted its database.
LoginNeeded session_ended() {
  return LoginNeeded(
      "the Telegram session was ended (logged out, for example from Settings > Devices on the phone); "
      "log in again: run the reader once in a terminal or console window and answer its questions");
}

std::string tdlib_version_of(const nlohmann::json& option_value) {
  return type_of(option_value) == "optionValueString" ? text_field(option_value, "value") : "";
}

std::optional<std::int64_t> option_integer(const json& option_value) {
  if (type_of(option_value) != "optionValueInteger") return std::nullopt;
  const auto value = option_value.find("value");
  if (value == option_value.end()) return std::nullopt;
  // Both an integer and a string such as "123" are accepted. The end check rejects "12a", because
  // from_chars would otherwise stop at 12.
  if (value->is_number_integer()) return value->get<std::int64_t>();
  if (!value->is_string()) return std::nullopt;
  const std::string& text = value->get_ref<const std::string&>();
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return number;
}

bool is_version_before(const std::string& version, int major, int minor, int patch) {
  int parts[3] = {0, 0, 0};
  std::size_t at = 0;
  // Each dot-separated piece fills one of three parts; missing parts stay 0 and pieces after the
  // third are ignored. "1.10" gives 1,10,0, which is not before 1,8,61. Any empty or non-digit
  // piece, as in "", "1..8" or "1.8.x", returns false and so counts as the newest. The six-digit
  // limit keeps stoi from overflowing.
  for (int& part : parts) {
    const std::size_t end = version.find('.', at);
    const std::string piece = version.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (piece.empty() || piece.size() > 6 || piece.find_first_not_of("0123456789") != std::string::npos) return false;
    part = std::stoi(piece);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  const int wanted[3] = {major, minor, patch};
  return std::lexicographical_compare(parts, parts + 3, wanted, wanted + 3);
}

nlohmann::json request_for_version(nlohmann::json request, const std::string& version) {
  if (type_of(request) != "addProxy" || !is_version_before(version, 1, 8, 61)) return request;
  const auto proxy = request.find("proxy");
  if (proxy == request.end() || !proxy->is_object()) return request;
  // Proxy fields are lifted to the top level, enable defaults to true, a missing type becomes
  // null, and any other field of the request, such as comment, is dropped.
  nlohmann::json flat = {{"@type", "addProxy"},
                         {"server", proxy->value("server", "")},
                         {"port", proxy->value("port", 0)},
                         {"enable", request.value("enable", true)},
                         {"type", proxy->value("type", nlohmann::json())}};
  return flat;
}
