#include "replay/replay_client.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace {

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
  ReplayClient(RecordedMessages messages, const Slots& slots) : messages_(std::move(messages)), slots_(slots) {}

  void start(const std::string&) override {}
  void register_message_handler(MessageHandler handler) override { handler_ = std::move(handler); }
  bool is_connected() override { return !finished_; }

  void run_until_disconnected() override {
    while (std::optional<RecordedMessage> recorded = messages_()) {
      IncomingMessage message = std::move(recorded->message);
      // The slot is found once, here, as the live client finds it.
      if (const Slot* slot = slots_.slot_of(message.destination)) message.slot = slot->number;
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
        throw ReplayError(recorded->where() + ": message id " + std::to_string(message.id) + " is repeated");
      if (handler_) handler_(message);
      earlier_.add(message.id, message.date, message.text);
    }
    finished_ = true;
  }

 private:
  RecordedMessages messages_;
  const Slots& slots_;
  MessageHandler handler_;
  EarlierMessages earlier_;
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<MessagingClient> open_replay_client(RecordedMessages messages, const Slots& slots) {
  return std::make_unique<ReplayClient>(std::move(messages), slots);
}
