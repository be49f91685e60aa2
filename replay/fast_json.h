// The quick way through JSON, for the recording readers: simdjson parses a line or an export's
// entry, and the reader takes from it what it needs where
// every value is plainly of the expected kind. All else (a syntax error, a key the reader uses
// given twice, a number of another kind, an outsize value) goes the general way, through
// nlohmann-json, whose results and error messages are the readers' own. simdjson accepts no text that nlohmann-json refuses, and where both accept they
// read the same values; fuzz/json_paths_fuzz.cc holds the two ways to the same results.
#pragma once

#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

/// Larger values go the general way at once: simdjson's parser keeps buffers of some twenty
/// times the largest value it has read, which would break the export reader's memory bound.
/// Telegram's messages (4,096 characters at most) stay far below.
inline constexpr std::size_t fast_json_limit = std::size_t{256} << 10;

class FastJson {
 public:
  explicit FastJson(std::size_t limit = fast_json_limit) : parser_(limit), limit_(limit) {}

  /// The value that `text` holds, or nothing when it must go the general way. `text` keeps
  /// simdjson's padding in its capacity, so that it is not copied; the value lives until the
  /// next parse.
  std::optional<simdjson::dom::element> parse(std::string& text) {
    if (text.size() > limit_) return std::nullopt;
    if (text.capacity() - text.size() < simdjson::SIMDJSON_PADDING) text.reserve(text.size() + simdjson::SIMDJSON_PADDING);
    simdjson::dom::element value;
    if (parser_.parse(text.data(), text.size(), false).get(value) != simdjson::SUCCESS) return std::nullopt;
    return value;
  }

 private:
  simdjson::dom::parser parser_;
  std::size_t limit_;
};

/// An integer that fits std::int64_t, as nlohmann-json would give it; nothing for any other value.
inline std::optional<std::int64_t> fast_int64(simdjson::dom::element value) {
  std::int64_t number = 0;
  if (value.type() != simdjson::dom::element_type::INT64 || value.get_int64().get(number) != simdjson::SUCCESS)
    return std::nullopt;
  return number;
}

/// A string value; nothing for any other value.
inline std::optional<std::string_view> fast_string(simdjson::dom::element value) {
  std::string_view text;
  if (value.get_string().get(text) != simdjson::SUCCESS) return std::nullopt;
  return text;
}

/// The fields of an object that a reader uses, each found once. `found(key)` names the slot of a
/// used key (or null); false when a used key comes twice, since nlohmann-json keeps the last
/// value and simdjson would find the first.
template <typename Slots>
bool take_fields(simdjson::dom::object object, Slots found) {
  for (const simdjson::dom::key_value_pair field : object) {
    std::optional<simdjson::dom::element>* const slot = found(field.key);
    if (slot == nullptr) continue;
    if (slot->has_value()) return false;
    *slot = field.value;
  }
  return true;
}
