#include "replay/telegram_export.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "replay/fast_json.h"
#include "replay/export_dates.h"
#include "replay/json_scanner.h"

namespace {

using nlohmann::json;

/// The reading state of one export: the scanner's, and where in the export it is. The input
/// passes through a buffer of one chunk; only the message being read is held whole, so memory
/// stays small whatever the export's size.
struct Scan : JsonScan {
  enum class Stage { before_messages, in_messages, finished } stage = Stage::before_messages;
  bool first_message = true;
  RecordingFacts spare{};
  RecordingFacts* facts = nullptr;  // where the export's chat and the like are told: the caller's, or spare
  Slots channels{};       // the export goes to its chat's slot, or slot 1's
  std::unique_ptr<FastJson> fast{};  // null: nlohmann-json alone
  std::shared_ptr<const std::string> shared_name{};  // the name, once for all the messages
};

std::optional<std::int64_t> integer_of(const json& value) {
  if (!value.is_number_integer()) return std::nullopt;
  if (value.is_number_unsigned() &&
      value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return std::nullopt;
  return value.get<std::int64_t>();
}

/// Appends the plain text of an export's "text": a string, or an array of strings and of
/// formatted parts (bold, link, ...), each an object with its "text". False for any other form.
bool append_text(const json& text, std::string& out) {
  if (text.is_null()) return true;
  if (text.is_string()) {
    out += text.get_ref<const std::string&>();
    return true;
  }
  if (!text.is_array()) return false;
  for (const json& part : text) {
    const json* piece = &part;
    if (part.is_object()) {
      const auto inner = part.find("text");
      if (inner == part.end()) return false;
      piece = &*inner;
    }
    if (!piece->is_string()) return false;
    out += piece->get_ref<const std::string&>();
  }
  return true;
}

/// The date of a message entry: "date_unixtime", or where an older export lacks it, "date".
std::int64_t date_of(const Scan& scan, const json& entry, Position start, const std::string& label) {
  if (const auto unixtime = entry.find("date_unixtime"); unixtime != entry.end()) {
    const std::optional<std::int64_t> seconds =
        unixtime->is_string() ? seconds_of(unixtime->get_ref<const std::string&>()) : std::nullopt;
    if (!seconds) fail(scan, start, label + "expected a string of digits for \"date_unixtime\"");
    return *seconds;
  }
  const auto date = entry.find("date");
  const std::optional<std::int64_t> seconds =
      date != entry.end() && date->is_string() ? local_seconds_of(date->get_ref<const std::string&>()) : std::nullopt;
  if (!seconds)
    fail(scan, start,
         label + "expected a string of digits for \"date_unixtime\", or a local time such as \"2020-09-15T12:34:56\" for \"date\"");
  scan.facts->local_dates = true;
  return *seconds;
}

/// A message of the export with its id, its place and its chat; the rest is the caller's.
RecordedMessage new_message(const Scan& scan, std::int64_t id, Position start) {
  RecordedMessage recorded;
  recorded.message.id = id;
  recorded.recording = scan.shared_name;
  recorded.line = start.line;
  // An export holds one chat, the one the trader exported: its watched channel, or slot 1's.
  const Slot* slot = scan.facts->chat_id ? scan.channels.slot_of_export_chat(*scan.facts->chat_id) : nullptr;
  if (slot == nullptr && !scan.channels.empty()) slot = &scan.channels.front();
  recorded.message.destination = {PeerKind::peerChannel, slot != nullptr ? slot->id : 0};
  return recorded;
}

/// The message of one entry of "messages" that begins at `start`; nothing for an entry that is
/// no message (a service entry: channel created, message pinned, ...).
std::optional<RecordedMessage> message_of(const Scan& scan, const json& entry, Position start) {
  if (!entry.is_object()) fail(scan, start, "expected a message object in \"messages\"");
  const auto id_field = entry.find("id");
  if (id_field == entry.end()) fail(scan, start, "a message without \"id\"");
  const std::optional<std::int64_t> id = integer_of(*id_field);
  if (!id) fail(scan, start, "expected an integer for \"id\"");
  const std::string label = "message " + std::to_string(*id) + ": ";

  const auto type = entry.find("type");
  if (type == entry.end() || !type->is_string()) fail(scan, start, label + "expected a string for \"type\"");
  if (type->get_ref<const std::string&>() != "message") {
    ++scan.facts->service_entries;
    return std::nullopt;
  }

  RecordedMessage recorded = new_message(scan, *id, start);
  recorded.message.date = date_of(scan, entry, start, label);

  if (const auto text = entry.find("text"); text != entry.end() && !append_text(*text, recorded.message.text))
    fail(scan, start, label + "expected a string, or an array of strings and objects with a \"text\" string, for \"text\"");

  if (const auto reply = entry.find("reply_to_message_id"); reply != entry.end()) {
    const std::optional<std::int64_t> answered = integer_of(*reply);
    if (!answered) fail(scan, start, label + "expected an integer for \"reply_to_message_id\"");
    // The id of another chat's message would find an unrelated message of this one.
    if (!entry.contains("reply_to_peer_id")) recorded.reply_to = *answered;
  }
  return recorded;
}

/// What the quick way made of an entry: a message, a service entry, or nothing it may judge.
enum class Entry { message, service, general };

/// The plain text of an export's "text" by way of simdjson, as append_text gives it; false where
/// the general way must judge it.
bool fast_append_text(simdjson::dom::element text, std::string& out) {
  if (text.is_null()) return true;
  if (const std::optional<std::string_view> whole = fast_string(text)) {
    out += *whole;
    return true;
  }
  simdjson::dom::array parts;
  if (text.get_array().get(parts) != simdjson::SUCCESS) return false;
  for (const simdjson::dom::element part : parts) {
    std::optional<std::string_view> piece = fast_string(part);
    simdjson::dom::object formatted;
    if (!piece && part.get_object().get(formatted) == simdjson::SUCCESS) {  // a formatted part: its "text"
      std::optional<simdjson::dom::element> inner;
      if (!take_fields(formatted, [&](std::string_view key) { return key == "text" ? &inner : nullptr; }) || !inner) return false;
      piece = fast_string(*inner);
    }
    if (!piece) return false;
    out += *piece;
  }
  return true;
}

/// message_of for the entry in scan.value by way of simdjson. Only plain entries are taken: one
/// of each used key, an integer id, a "date_unixtime" of digits, a text of the usual forms. All
/// else, every error included, is left to message_of.
Entry fast_entry(Scan& scan, Position start, std::optional<RecordedMessage>& out) {
  const std::optional<simdjson::dom::element> parsed = scan.fast->parse(scan.value);
  simdjson::dom::object entry;
  if (!parsed || parsed->get_object().get(entry) != simdjson::SUCCESS) return Entry::general;
  std::optional<simdjson::dom::element> id, type, unixtime, text, reply, reply_peer;
  const bool once = take_fields(entry, [&](std::string_view key) {
    return key == "id" ? &id : key == "type" ? &type : key == "date_unixtime" ? &unixtime : key == "text" ? &text
         : key == "reply_to_message_id" ? &reply : key == "reply_to_peer_id" ? &reply_peer : nullptr;
  });
  if (!once || !id || !type) return Entry::general;
  const std::optional<std::int64_t> id_value = fast_int64(*id);
  const std::optional<std::string_view> type_value = fast_string(*type);
  if (!id_value || !type_value) return Entry::general;
  if (*type_value != "message") {
    ++scan.facts->service_entries;
    return Entry::service;
  }
  const std::optional<std::string_view> digits = unixtime ? fast_string(*unixtime) : std::nullopt;
  const std::optional<std::int64_t> date = digits ? seconds_of(*digits) : std::nullopt;  // an older export's "date": general
  if (!date) return Entry::general;
  std::optional<std::int64_t> answered;
  if (reply && !(answered = fast_int64(*reply))) return Entry::general;
  RecordedMessage recorded = new_message(scan, *id_value, start);
  recorded.message.date = *date;
  if (text && !fast_append_text(*text, recorded.message.text)) return Entry::general;
  // The id of another chat's message would find an unrelated message of this one.
  if (answered && !reply_peer) recorded.reply_to = *answered;
  out = std::move(recorded);
  return Entry::message;
}

/// Reads the next key of the export's top object and the ':' after it, or nothing when the
/// object ends there (its '}' left unconsumed).
std::optional<std::string> next_key(Scan& scan, bool first) {
  char c = next_char(scan, first ? "a key or '}'" : "',' or '}'");
  if (c == '}') return std::nullopt;
  if (!first) {
    if (c != ',') fail(scan, scan.at, "expected ',' or '}' in the export's top object");
    consume(scan);
    c = next_char(scan, "a key");
  }
  const Position start = scan.at;
  if (c != '"') fail(scan, start, "expected a key (a string) in the export's top object");
  take_value(scan, start, "key");
  std::string key = parse_value(scan, start).get<std::string>();
  if (next_char(scan, "':'") != ':') fail(scan, scan.at, "expected ':' after the key \"" + key + "\"");
  consume(scan);
  next_char(scan, "the value of \"" + key + "\"");
  return key;
}

/// Keeps what the export's top object says of its chat; a field of another form says nothing.
void take_chat_field(Scan& scan, const std::string& key) {
  const Position start = scan.at;
  take_value(scan, start, "value");
  const json value = parse_value(scan, start);
  RecordingFacts& facts = *scan.facts;
  if (key == "type" && value.is_string()) facts.chat_type = value.get<std::string>();
  if (key == "name" && value.is_string()) facts.chat_name = value.get<std::string>();
  if (key == "id") facts.chat_id = integer_of(value);
}

/// Reads the export's top object up to the opening '[' of its "messages" array.
void open_messages(Scan& scan) {
  if (next_char(scan, "'{'") != '{') fail(scan, scan.at, "expected '{' at the start of a Telegram Desktop export");
  consume(scan);
  for (bool first = true;; first = false) {
    const std::optional<std::string> key = next_key(scan, first);
    if (!key) fail(scan, scan.at, "the export's top object ends without a \"messages\" array: not a chat export");
    if (*key == "messages") {
      if (scan.buffer[scan.pos] != '[') fail(scan, scan.at, "expected an array for \"messages\"");
      consume(scan);
      scan.facts->chat_known = true;
      return;
    }
    if (*key == "chats")
      fail(scan, scan.at,
           "this is an export of the whole account; export the channel's own history "
           "(Export chat history, format JSON)");
    if (*key == "type" || *key == "name" || *key == "id") take_chat_field(scan, *key);
    else skip_value(scan, scan.fast.get());
  }
}

/// Reads what follows the "messages" array up to the end of the input.
void close_export(Scan& scan) {
  while (const std::optional<std::string> key = next_key(scan, false)) {
    if (*key == "messages") fail(scan, scan.at, "a second \"messages\" array");
    skip_value(scan, scan.fast.get());
  }
  consume(scan);  // the top object's '}'
  while (more(scan)) {
    if (!is_space(scan.buffer[scan.pos])) fail(scan, scan.at, "unexpected text after the end of the export");
    consume(scan);
  }
}

std::optional<RecordedMessage> next_message(Scan& scan) {
  if (scan.stage == Scan::Stage::finished) return std::nullopt;
  if (scan.stage == Scan::Stage::before_messages) {
    open_messages(scan);
    scan.stage = Scan::Stage::in_messages;
  }
  for (;;) {
    char c = next_char(scan, scan.first_message ? "a message or ']'" : "',' or ']' after a message");
    if (c == ']') {
      consume(scan);
      close_export(scan);
      scan.stage = Scan::Stage::finished;
      return std::nullopt;
    }
    if (!scan.first_message) {
      if (c != ',') fail(scan, scan.at, "expected ',' or ']' after a message");
      consume(scan);
      c = next_char(scan, "a message");
    }
    scan.first_message = false;
    const Position start = scan.at;
    if (c != '{') fail(scan, start, "expected a message object in \"messages\"");
    take_value(scan, start, "message");
    if (scan.fast) {
      std::optional<RecordedMessage> recorded;
      const Entry entry = fast_entry(scan, start, recorded);
      if (entry == Entry::message) return recorded;
      if (entry == Entry::service) continue;
    }
    if (std::optional<RecordedMessage> recorded = message_of(scan, parse_value(scan, start), start)) return recorded;
  }
}

}  // namespace

RecordedMessages read_telegram_export(std::istream& input, std::string name, const Slots& channels,
                                      std::string head, RecordingFacts* facts, JsonParsing parsing) {
  auto scan = std::make_shared<Scan>(Scan{{input, std::move(name), std::move(head)}});
  scan->facts = facts ? facts : &scan->spare;
  scan->channels = channels;
  scan->shared_name = std::make_shared<const std::string>(scan->name);
  if (parsing == JsonParsing::fast) scan->fast = std::make_unique<FastJson>();
  return [scan] { return next_message(*scan); };
}
