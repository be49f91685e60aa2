#include "replay/replay_client.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "messaging/fast_json.h"

namespace {

using nlohmann::json;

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
  const bool once = take_fields(record, [&](std::string_view key) {
    return key == "id" ? &id : key == "date" ? &date : key == "peer" ? &peer : key == "text" ? &text
         : key == "reply_to" ? &reply_to : nullptr;
  });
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

// The texts of the messages replayed so far, kept for the replies that answer them: laid one
// after another in large blocks rather than in a heap string each, which costs an allocation per
// message and some fifty bytes beside every text.
class TextStore {
 public:
  std::string_view keep(std::string_view text) {
    if (text.size() > room_) {
      const std::size_t size = std::max(block_size, text.size());
      blocks_.push_back(std::unique_ptr<char[]>(new char[size]));
      next_ = blocks_.back().get();
      room_ = size;
    }
    if (!text.empty()) std::memcpy(next_, text.data(), text.size());
    const std::string_view kept(next_, text.size());
    next_ += text.size();
    room_ -= text.size();
    return kept;
  }

 private:
  static constexpr std::size_t block_size = std::size_t{1} << 20;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;
  std::size_t room_ = 0;
};

// The messages replayed so far, found by id for the replies that answer them: id, date and text
// one after another in a deque (which never moves them as it grows), their texts in a TextStore.
// Recordings give their ids in rising order, and while they do, an id is found by searching back
// from the newest message, whose neighbours a reply most often answers, and a new id is known to
// be new by the newest one alone. The first id out of order brings in an open-addressing table
// of the messages' places. A hash-map node per message would cost an allocation, some twenty-five
// bytes more, and a cache miss or two on every message.
class EarlierMessages {
 public:
  struct Message {
    std::int64_t id;
    std::int64_t date;
    std::string_view text;
  };

  const Message* find(std::int64_t id) const {
    if (messages_.empty()) return nullptr;
    if (places_.empty()) return find_in_order(id);
    for (std::size_t i = home(id);; i = (i + 1) & (places_.size() - 1)) {
      if (places_[i] == 0) return nullptr;
      const Message& message = messages_[places_[i] - 1];
      if (message.id == id) return &message;
    }
  }

  /// Keeps a message whose id is not kept yet.
  void add(std::int64_t id, std::int64_t date, std::string_view text) {
    if (messages_.size() >= std::numeric_limits<std::uint32_t>::max() - 1)
      throw ReplayError("a recording of more than 4,294,967,294 messages is more than signal-replay can keep");
    const bool in_order = places_.empty() && (messages_.empty() || id > messages_.back().id);
    messages_.push_back({id, date, texts_.keep(text)});
    if (in_order) return;
    if (places_.empty() || 2 * messages_.size() > places_.size()) grow();
    else place(static_cast<std::uint32_t>(messages_.size()));
  }

 private:
  // While the ids rise: back from the newest in growing steps until an id no larger is met,
  // then a binary search between there and the last step.
  const Message* find_in_order(std::int64_t id) const {
    if (id > messages_.back().id || id < messages_.front().id) return nullptr;
    std::size_t high = messages_.size();  // every message from `high` on has a larger id
    std::size_t low = 0;
    for (std::size_t step = 1;; step *= 2) {
      low = high > step ? high - step : 0;
      if (low == 0 || messages_[low].id <= id) break;
      high = low;
    }
    const auto end = messages_.begin() + static_cast<std::ptrdiff_t>(high);
    const auto found = std::lower_bound(messages_.begin() + static_cast<std::ptrdiff_t>(low), end, id,
                                        [](const Message& message, std::int64_t wanted) { return message.id < wanted; });
    return found != end && found->id == id ? &*found : nullptr;
  }
  std::size_t home(std::int64_t id) const {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(id) * 0x9E3779B97F4A7C15ULL) >> shift_);
  }
  void place(std::uint32_t position) {  // the message's index plus one; 0 marks a free place
    std::size_t i = home(messages_[position - 1].id);
    while (places_[i] != 0) i = (i + 1) & (places_.size() - 1);
    places_[i] = position;
  }
  void grow() {
    std::size_t size = 16;
    int bits = 4;
    while (size < 4 * messages_.size()) size *= 2, ++bits;
    places_.assign(size, 0);
    shift_ = 64 - bits;
    for (std::uint32_t position = 1; position <= messages_.size(); ++position) place(position);
  }

  std::deque<Message> messages_;
  std::vector<std::uint32_t> places_;  // empty while the ids rise; then at most half of them taken
  int shift_ = 60;
  TextStore texts_;
};

class ReplayClient final : public MessagingClient {
 public:
  explicit ReplayClient(RecordedMessages messages) : messages_(std::move(messages)) {}

  void start(const std::string&) override {}
  void register_message_handler(MessageHandler handler) override { handler_ = std::move(handler); }
  bool is_connected() override { return !finished_; }

  void run_until_disconnected() override {
    while (std::optional<RecordedMessage> recorded = messages_()) {
      IncomingMessage message = std::move(recorded->message);
      if (recorded->reply_to) {
        const std::int64_t answered = *recorded->reply_to;
        message.fetch_replied = [this, answered]() -> std::optional<IncomingMessage> {
          const EarlierMessages::Message* const earlier = earlier_.find(answered);
          if (earlier == nullptr) return std::nullopt;
          IncomingMessage found;
          found.text = earlier->text;
          found.date = earlier->date;
          found.id = answered;
          return found;
        };
      }
      if (earlier_.find(message.id) != nullptr)
        throw ReplayError(recorded->where + ": message id " + std::to_string(message.id) + " is repeated");
      if (handler_) handler_(message);
      earlier_.add(message.id, message.date, message.text);
    }
    finished_ = true;
  }

 private:
  RecordedMessages messages_;
  MessageHandler handler_;
  EarlierMessages earlier_;
  bool finished_ = false;
};

}  // namespace

RecordedMessages read_json_lines(std::istream& input, std::string name, std::string head, JsonParsing parsing) {
  // The lambda is copied into the std::function; the parser, which is not, is shared.
  auto fast = parsing == JsonParsing::fast ? std::make_shared<FastJson>() : nullptr;
  return [&input, name = std::move(name), head = std::move(head), head_pos = std::size_t{0},
          line_number = std::size_t{0}, line = std::string(), fast]() mutable -> std::optional<RecordedMessage> {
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
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      try {
        RecordedMessage recorded;
        if (!fast || !fast_record(*fast, line, recorded)) recorded = parse_record(line);
        recorded.where.reserve(name.size() + 21);
        recorded.where.append(name).append(":").append(std::to_string(line_number));
        return recorded;
      } catch (const json::exception& e) {
        throw ReplayError(name + ":" + std::to_string(line_number) + ": not a valid JSON message: " + e.what());
      } catch (const std::invalid_argument& e) {
        throw ReplayError(name + ":" + std::to_string(line_number) + ": " + e.what());
      }
    }
    if (input.bad()) throw ReplayError(name + ": read error");
    return std::nullopt;
  };
}

std::unique_ptr<MessagingClient> open_replay_client(RecordedMessages messages) {
  return std::make_unique<ReplayClient>(std::move(messages));
}
