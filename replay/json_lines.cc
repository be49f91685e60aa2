/*
 * Reads a recording of JSON lines lazily. read_json_lines returns a closure that, on each call,
 * takes the next non-blank line, first from the head that was already read and then from the
 * stream, and turns it into a RecordedMessage. With fast parsing, fast_record tries each line
 * through simdjson, and any line it cannot settle is parsed again by parse_record with
 * nlohmann-json. Errors from either become a ReplayError carrying the name and line number, and
 * the closure returns nothing once the input ends.
 */
#include "replay/json_lines.h"

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "replay/fast_json.h"

namespace {

using nlohmann::json;

// nlohmann-json holds large positive numbers as unsigned, so 9223372036854775808 is refused here
// rather than wrapped to a negative value by get<int64_t>.
std::int64_t integer_field(const json& value, const char* name) {
  if (!value.is_number_integer()) throw std::invalid_argument(std::string("expected an integer for \"") + name + "\"");
  if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    throw std::invalid_argument(std::string("\"") + name + "\" is out of range");
  return value.get<std::int64_t>();
}

std::int64_t date_field(const json& value) {
  if (!value.is_number()) throw std::invalid_argument("expected a number of seconds for \"date\"");
  if (value.is_number_integer()) {
    const std::int64_t date = integer_field(value, "date");
    if (date < 0) throw std::invalid_argument("\"date\" is before the Unix epoch");
    return date;
  }
  const double seconds = value.get<double>();
  if (!(seconds >= 0) || seconds >= 9.2e18) throw std::invalid_argument("\"date\" is out of range");
  return std::llround(seconds);
}

// Any other type string becomes PeerKind::other; it is not refused.
PeerKind peer_kind(std::string_view type) {
  if (type == "channel") return PeerKind::peerChannel;
  if (type == "chat") return PeerKind::peerChat;
  if (type == "user") return PeerKind::peerUser;
  return PeerKind::other;
}

RecordedMessage parse_record(const std::string& line) {
  const json record = json::parse(line);  // also rejects ill-formed UTF-8
  if (!record.is_object()) throw std::invalid_argument("expected a JSON object");
  RecordedMessage recorded;
  // Looks up a required key; a missing key throws an error that names it.
  const auto field = [&](const char* name) -> const json& {
    const auto it = record.find(name);
    if (it == record.end()) throw std::invalid_argument(std::string("missing \"") + name + "\"");
    return *it;
  };
  recorded.message.id = integer_field(field("id"), "id");
  recorded.message.date = date_field(field("date"));
  const json& peer = field("peer");
  if (!peer.is_object()) throw std::invalid_argument("expected an object for \"peer\"");
  const auto type = peer.find("type");
  if (type == peer.end() || !type->is_string()) throw std::invalid_argument("expected a string for \"peer.type\"");
  const auto peer_id = peer.find("id");
  if (peer_id == peer.end()) throw std::invalid_argument("missing \"peer.id\"");
  recorded.message.destination = {peer_kind(type->get<std::string>()), integer_field(*peer_id, "peer.id")};
  // text and reply_to are optional: an absent or null value leaves the message's default.
  if (const auto text = record.find("text"); text != record.end() && !text->is_null()) {
    if (!text->is_string()) throw std::invalid_argument("expected a string for \"text\"");
    recorded.message.text = text->get<std::string>();
  }
  if (const auto reply_to = record.find("reply_to"); reply_to != record.end() && !reply_to->is_null())
    recorded.reply_to = integer_field(*reply_to, "reply_to");
  return recorded;
}

/// parse_record's result by way of simdjson, into `recorded`; false (with `recorded` half filled)
/// where the line must go the general way.
bool fast_record(FastJson& parser, std::string& line, RecordedMessage& recorded) {
  const std::optional<simdjson::dom::element> parsed = parser.parse(line);
  simdjson::dom::object record;
  if (!parsed || parsed->get_object().get(record) != simdjson::SUCCESS) return false;
  std::optional<simdjson::dom::element> id, date, peer, text, reply_to;
  // Collects only the five keys the reader uses. A duplicate of any of them makes take_fields
  // return false, so the line goes the general way.
  const bool once = take_fields(record, [&](std::string_view key) {
    return key == "id" ? &id : key == "date" ? &date : key == "peer" ? &peer : key == "text" ? &text
         : key == "reply_to" ? &reply_to : nullptr;
  });
  // A missing id, date or peer goes the general way, so that parse_record gives its own error
  // message.
  if (!once || !id || !date || !peer) return false;
  simdjson::dom::object peer_fields;
  std::optional<simdjson::dom::element> peer_type, peer_id;
  if (peer->get_object().get(peer_fields) != simdjson::SUCCESS ||
      !take_fields(peer_fields, [&](std::string_view key) { return key == "type" ? &peer_type : key == "id" ? &peer_id : nullptr; }) ||
      !peer_type || !peer_id)
    return false;
  const std::optional<std::int64_t> id_value = fast_int64(*id);
  const std::optional<std::int64_t> date_value = fast_int64(*date);  // a fraction of a second goes the general way
  const std::optional<std::string_view> type_value = fast_string(*peer_type);
  const std::optional<std::int64_t> peer_id_value = fast_int64(*peer_id);
  // A negative date goes the general way too, where date_field reports that it is before the Unix
  // epoch.
  if (!id_value || !date_value || *date_value < 0 || !type_value || !peer_id_value) return false;
  recorded.message.id = *id_value;
  recorded.message.date = *date_value;
  recorded.message.destination = {peer_kind(*type_value), *peer_id_value};
  if (text && !text->is_null()) {
    const std::optional<std::string_view> text_value = fast_string(*text);
    if (!text_value) return false;
    recorded.message.text = *text_value;
  }
  if (reply_to && !reply_to->is_null()) {
    const std::optional<std::int64_t> answered = fast_int64(*reply_to);
    if (!answered) return false;
    recorded.reply_to = *answered;
  }
  return true;
}

}  // namespace

// The returned closure holds input by reference, so the stream must outlive every call to it.
RecordedMessages read_json_lines(std::istream& input, std::string name, std::string head, JsonParsing parsing) {
  // The lambda is copied into the std::function; the parser, which is not, is shared.
  auto fast = parsing == JsonParsing::fast ? std::make_shared<FastJson>() : nullptr;
  // Every record points to this one name through recorded.recording, rather than holding a copy of
  // its own.
  auto shared_name = std::make_shared<const std::string>(name);
  return [&input, shared_name = std::move(shared_name), name = std::move(name), head = std::move(head), head_pos = std::size_t{0},
          line_number = std::size_t{0}, line = std::string(), fast]() mutable -> std::optional<RecordedMessage> {
    // Yields the next line without its newline, taking whole lines from head first. A head of
    // "ab\ncd" gives "ab" first, then "cd" joined to the first line of input.
    const auto next_line = [&] {
      if (head_pos < head.size()) {
        const std::size_t end = head.find('\n', head_pos);
        if (end != std::string::npos) {
          line.assign(head, head_pos, end - head_pos);
          head_pos = end + 1;
          return true;
        }
        // The head ends inside this line; the rest of it is still in the input.
        line.assign(head, head_pos);
        // Frees the head's memory once it is used up; from then on, an empty head sends every
        // later call to getline.
        std::string().swap(head);
        head_pos = 0;
        std::string rest;
        if (std::getline(input, rest)) line += rest;
        return true;
      }
      return static_cast<bool>(std::getline(input, line));
    };
    while (next_line()) {
      ++line_number;
      // Lines of only spaces, tabs and carriage returns are skipped, yet they still count in line
      // numbers.
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      try {
        RecordedMessage recorded;
        // A false from fast_record may leave recorded half filled, so parse_record's result
        // replaces it whole.
        if (!fast || !fast_record(*fast, line, recorded)) recorded = parse_record(line);
        recorded.recording = shared_name;
        recorded.line = line_number;
        return recorded;
      } catch (const json::exception& e) {
        throw ReplayError(name + ":" + std::to_string(line_number) + ": not a valid JSON message: " + e.what());
      } catch (const std::invalid_argument& e) {
        throw ReplayError(name + ":" + std::to_string(line_number) + ": " + e.what());
      }
    }
    // getline also stops at the end of input; only a bad stream is an error, otherwise the
    // recording has simply ended.
    if (input.bad()) throw ReplayError(name + ": read error");
    return std::nullopt;
  };
}
