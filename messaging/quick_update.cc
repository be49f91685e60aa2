#include "messaging/quick_update.h"

#include <cstring>
#include <string>
#include <string_view>

#include "messaging/fast_json.h"

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;
using Slot = std::optional<element>;

// A message with large entities or media stays far below; beyond it the general way, so that
// the parser's buffers (about twenty times the largest text) stay small.
constexpr std::size_t quick_limit = std::size_t{64} << 10;

// TDLib writes an object's "@type" first.
constexpr std::string_view new_message_start = R"({"@type":"updateNewMessage",)";

// The values of an object's keys that the reader uses, each key's last one as in nlohmann-json;
// nothing for a value that is no object.
template <std::size_t N>
struct Fields {
  Slot values[N];

  Fields(const Slot& object, const std::string_view (&keys)[N]) {
    if (!object || object->type() != element_type::OBJECT) return;
    for (const simdjson::dom::key_value_pair field : simdjson::dom::object(*object))
      for (std::size_t i = 0; i < N; ++i)
        if (field.key == keys[i]) {
          values[i] = field.value;
          break;
        }
  }
};

// A whole number as td_objects' integer() reads it (0 for none or another kind); false for a
// number with a fraction or an exponent, which the two libraries may keep apart differently.
bool whole(const Slot& value, std::int64_t& out) {
  out = 0;
  if (!value) return true;
  switch (value->type()) {
    case element_type::INT64: out = std::int64_t(*value); return true;
    case element_type::UINT64: out = static_cast<std::int64_t>(std::uint64_t(*value)); return true;
    case element_type::DOUBLE: return false;
    default: return true;
  }
}

// A string as text_field() reads it ("" for none or another kind).
std::string_view text(const Slot& value) {
  return value && value->type() == element_type::STRING ? std::string_view(*value) : std::string_view();
}

constexpr std::string_view update_keys[] = {"@type", "@client_id", "@extra", "message"};
constexpr std::string_view message_keys[] = {"id", "chat_id", "date", "scheduling_state", "content", "reply_to"};
constexpr std::string_view content_keys[] = {"@type", "text", "caption", "supergroup_id", "basic_group_id"};
constexpr std::string_view text_keys[] = {"text"};
constexpr std::string_view reply_keys[] = {"@type", "chat_id"};

bool read_message(const Slot& object, TdMessage& read) {
  const Fields message(object, message_keys);
  if (!whole(message.values[0], read.id) || !whole(message.values[1], read.chat_id) || !whole(message.values[2], read.date))
    return false;
  read.scheduled = message.values[3] && message.values[3]->type() != element_type::NULL_VALUE;
  const Fields content(message.values[4], content_keys);
  read.content_type = text(content.values[0]);
  // A text message's text, any other's caption.
  read.text = text(Fields(read.content_type == "messageText" ? content.values[1] : content.values[2], text_keys).values[0]);
  if (!whole(content.values[3], read.supergroup_id) || !whole(content.values[4], read.basic_group_id)) return false;
  const Fields reply(message.values[5], reply_keys);
  read.replies_to_message = text(reply.values[0]) == "messageReplyToMessage";
  return whole(reply.values[1], read.reply_chat_id);
}

}  // namespace

struct QuickUpdates::Parts {
  FastJson parser{quick_limit};
  std::string text;  // the event, with simdjson's padding behind it
};

QuickUpdates::QuickUpdates() : parts_(std::make_unique<Parts>()) {}
QuickUpdates::~QuickUpdates() = default;

std::optional<QuickMessage> QuickUpdates::new_message(const char* raw) {
  if (std::strncmp(raw, new_message_start.data(), new_message_start.size()) != 0) return std::nullopt;
  parts_->text.assign(raw);
  const std::optional<element> parsed = parts_->parser.parse(parts_->text);
  if (!parsed || parsed->type() != element_type::OBJECT) return std::nullopt;
  const Fields update(parsed, update_keys);
  // "@type" given once more, later, with another kind is another event; an "@extra" makes it an
  // answer; a message that is no object is read the general way.
  if (text(update.values[0]) != "updateNewMessage" || update.values[2]) return std::nullopt;
  if (!update.values[3] || update.values[3]->type() != element_type::OBJECT) return std::nullopt;
  QuickMessage quick;
  if (!whole(update.values[1], quick.client_id) || !read_message(update.values[3], quick.message)) return std::nullopt;
  return quick;
}
