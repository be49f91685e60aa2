#include "messaging/quick_update.h"

#include <cstring>
#include <string>
#include <string_view>

#include "messaging/fast_json.h"

namespace {

using nlohmann::json;
using simdjson::dom::element;
using simdjson::dom::element_type;

// A message with large entities or media stays far below; beyond it the general way, so that
// the parser's buffers (about twenty times the largest text) stay small.
constexpr std::size_t quick_limit = std::size_t{64} << 10;

// TDLib writes an object's "@type" first.
constexpr std::string_view new_message_start = R"({"@type":"updateNewMessage",)";

// `value` as nlohmann-json reads it; false where the two could part (a number with a fraction or
// an exponent, which simdjson and nlohmann-json may keep apart differently, such as -0).
bool copy(element value, json& out) {
  switch (value.type()) {
    case element_type::OBJECT:
      out = json::object();
      // A key given twice keeps its last value, as in nlohmann-json.
      for (const simdjson::dom::key_value_pair field : simdjson::dom::object(value))
        if (!copy(field.value, out[std::string(field.key)])) return false;
      return true;
    case element_type::ARRAY:
      out = json::array();
      for (const element item : simdjson::dom::array(value))
        if (!copy(item, out.emplace_back())) return false;
      return true;
    case element_type::INT64: {
      const std::int64_t number = std::int64_t(value);
      // nlohmann-json keeps a number without a sign as unsigned.
      if (number >= 0)
        out = static_cast<std::uint64_t>(number);
      else
        out = number;
      return true;
    }
    case element_type::UINT64: out = std::uint64_t(value); return true;
    case element_type::STRING: out = std::string(std::string_view(value)); return true;
    case element_type::BOOL: out = bool(value); return true;
    case element_type::NULL_VALUE: out = nullptr; return true;
    case element_type::DOUBLE: return false;
  }
  return false;
}

// The fields of an object that `keep` takes (a field given twice: its last value); any other
// value is copied whole.
template <typename Keep>
bool copy_fields(element value, json& out, Keep keep) {
  if (value.type() != element_type::OBJECT) return copy(value, out);
  out = json::object();
  for (const simdjson::dom::key_value_pair field : simdjson::dom::object(value))
    if (!keep(field.key, field.value, out)) return false;
  return true;
}

// A formatted text's "text"; its entities are never read.
bool copy_text(element value, json& out) {
  return copy_fields(value, out, [](std::string_view key, element field, json& into) {
    return (key != "@type" && key != "text") || copy(field, into[std::string(key)]);
  });
}

// A content's kind, its text or caption, and the ids of an upgrade's service messages.
bool copy_content(element value, json& out) {
  return copy_fields(value, out, [](std::string_view key, element field, json& into) {
    if (key == "text" || key == "caption") return copy_text(field, into[std::string(key)]);
    if (key == "@type" || key == "supergroup_id" || key == "basic_group_id") return copy(field, into[std::string(key)]);
    return true;
  });
}

bool copy_message(element value, json& out) {
  return copy_fields(value, out, [](std::string_view key, element field, json& into) {
    if (key == "content") return copy_content(field, into["content"]);
    if (key == "@type" || key == "id" || key == "chat_id" || key == "date" || key == "scheduling_state" ||
        key == "reply_to")
      return copy(field, into[std::string(key)]);
    return true;
  });
}

bool copy_update(element value, json& out) {
  return copy_fields(value, out, [](std::string_view key, element field, json& into) {
    if (key == "message") return copy_message(field, into["message"]);
    if (key == "@type" || key == "@client_id" || key == "@extra") return copy(field, into[std::string(key)]);
    return true;
  });
}

}  // namespace

struct QuickUpdates::Parts {
  FastJson parser{quick_limit};
  std::string text;  // the event, with simdjson's padding behind it
};

QuickUpdates::QuickUpdates() : parts_(std::make_unique<Parts>()) {}
QuickUpdates::~QuickUpdates() = default;

std::optional<json> QuickUpdates::new_message(const char* raw) {
  if (std::strncmp(raw, new_message_start.data(), new_message_start.size()) != 0) return std::nullopt;
  parts_->text.assign(raw);
  const std::optional<element> parsed = parts_->parser.parse(parts_->text);
  if (!parsed || parsed->type() != element_type::OBJECT) return std::nullopt;
  json update;
  if (!copy_update(*parsed, update)) return std::nullopt;
  // "@type" given once more, later, with another kind is another event.
  const auto type = update.find("@type");
  if (type == update.end() || *type != "updateNewMessage") return std::nullopt;
  return update;
}
