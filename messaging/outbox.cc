#include "messaging/outbox.h"

#include <algorithm>
#include <utility>

#include "messaging/chats.h"
#include "messaging/td_objects.h"
#include "settings.h"

using nlohmann::json;

namespace {

// `text` cut to at most `size` bytes at a character's start: TDLib refuses a text that is not
// UTF-8, and a post's words in the message may be of any script.
std::string cut_to_size(std::string text, std::size_t size) {
  if (text.size() <= size) return text;
  std::size_t end = size;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

}  // namespace

Outbox::Outbox(NotifyTarget target, const Clocks& clocks, OutboxIo io)
    : target_(target), clocks_(clocks), io_(std::move(io)), on_(target.any()) {}

void Outbox::tell(std::string text) {
  if (!on_) return;
  if (waiting_.size() >= notifications_kept) {
    ++not_kept_;
    return;
  }
  waiting_.push_back(std::move(text));
}

void Outbox::own_user(std::int64_t user_id) { own_user_ = user_id; }

void Outbox::pump() {
  if (!on_ || clocks_.stop_requested()) return;
  // An answer that never comes must not stop every later notification.
  if (awaiting_answer_ && clocks_.now() >= asked_at_ + service_timeout) {
    awaiting_answer_ = false;
    io_.warn("TDLib did not answer a notification to " + chat_name() + " within " + duration_text(service_timeout) +
             "; the next ones are sent all the same");
  }
  if (chat_id_ == 0) return resolve_chat();
  if (awaiting_answer_ || waiting_.empty() || clocks_.now() < next_at_) return;
  send_next();
}

void Outbox::flush() {
  if (!on_) return;
  if (chat_id_ == 0) return resolve_chat();
  if (!awaiting_answer_ && !waiting_.empty()) send_next();
}

// Saved Messages is the private chat with the account itself, which createPrivateChat makes
// known to TDLib; a channel or group is one TDLib announced.
void Outbox::resolve_chat() {
  if (target_.chat != 0) {
    chat_id_ = io_.chat_of(target_.chat);
    if (chat_id_ == 0) chat_id_ = supergroup_chat_id(target_.chat);
    return;
  }
  if (own_user_ == 0 || asked_for_chat_) return;
  asked_for_chat_ = true;
  awaiting_answer_ = true;
  asked_at_ = clocks_.now();
  const bool sent = io_.send({{"@type", "createPrivateChat"}, {"user_id", own_user_}, {"force", false}}, [this](json chat) {
    awaiting_answer_ = false;
    if (is_error(chat)) return refused(error_text(chat));
    chat_id_ = integer(chat, "id");
  });
  if (!sent) awaiting_answer_ = false;
}

// What waits goes out as one message: the first in full, each later one after it, as many as
// fit, with room kept for the lines that count the rest.
void Outbox::send_next() {
  std::string text = cut_to_size(std::move(waiting_.front()), notification_size);
  waiting_.pop_front();
  if (!waiting_.empty() || not_kept_ > 0) {
    // Two count lines at most, each well under this.
    constexpr std::size_t counts_room = 2 * 64;
    std::string more_lines = "\n\nand " + std::to_string(waiting_.size() + not_kept_) + " more:";
    std::size_t listed = 0;
    for (const std::string& more : waiting_) {
      if (text.size() + more_lines.size() + more.size() + 1 + counts_room > notification_size) break;
      more_lines += "\n" + more;
      ++listed;
    }
    if (listed < waiting_.size())
      more_lines += "\n(" + std::to_string(waiting_.size() - listed) + " more not listed, for the message's size)";
    if (not_kept_ > 0) more_lines += "\n(" + std::to_string(not_kept_) + " more came meanwhile and were not kept)";
    // A first text that fills the message leaves only the counts.
    text = cut_to_size(std::move(text), notification_size - std::min(more_lines.size(), notification_size)) + more_lines;
    waiting_.clear();
    not_kept_ = 0;
  }
  json options = {{"@type", "messageSendOptions"}, {"disable_notification", false}, {"from_background", true}};
  // A reminder: Telegram alerts the account's own devices only for a message scheduled.
  if (target_.saved)
    options["scheduling_state"] = {{"@type", "messageSchedulingStateSendAtDate"},
                                   {"send_date", clocks_.telegram_seconds() + reminder_delay.count()}};
  json query = {{"@type", "sendMessage"},
                {"chat_id", chat_id_},
                {"options", std::move(options)},
                {"input_message_content",
                 {{"@type", "inputMessageText"}, {"text", {{"@type", "formattedText"}, {"text", text}, {"entities", json::array()}}}}}};
  next_at_ = clocks_.now() + notification_pace;
  awaiting_answer_ = true;
  asked_at_ = clocks_.now();
  const bool sent = io_.send(std::move(query), [this, text](json message) {
    awaiting_answer_ = false;
    if (is_error(message)) {
      if (!delivered_once_) return refused(error_text(message));
      return io_.warn("a notification to " + chat_name() + " was not sent: " + error_text(message));
    }
    sent_.emplace(integer(message, "id"), text);
  });
  if (!sent) awaiting_answer_ = false;
}

void Outbox::message_sent(std::int64_t old_message_id) {
  if (sent_.erase(old_message_id) > 0) delivered_once_ = true;
}

void Outbox::message_send_failed(std::int64_t old_message_id, const SendFailure& failure) {
  const auto sent = sent_.find(old_message_id);
  if (sent == sent_.end()) return;
  std::string text = std::move(sent->second);
  sent_.erase(sent);
  const std::string reason = std::to_string(failure.code) + " " + failure.message;
  // Flood control: the queue waits as long as Telegram asks, then the notification goes again.
  if (failure.can_retry && failure.retry_after > 0) {
    next_at_ = std::max(next_at_, clocks_.now() + std::chrono::duration_cast<Clocks::Steady::duration>(
                                                      std::chrono::duration<double>(failure.retry_after)));
    waiting_.push_front(std::move(text));
    return;
  }
  if (!delivered_once_) return refused(reason);
  io_.warn("a notification to " + chat_name() + " was not sent: " + reason);
}

// The chat refused the first notification: one line, and no more are sent.
void Outbox::refused(const std::string& reason) {
  on_ = false;
  waiting_.clear();
  io_.warn("notifications to " + chat_name() + " cannot be sent (" + reason + "); the reader goes on without notifying");
}

std::string Outbox::chat_name() const {
  return target_.saved ? "Saved Messages" : "the chat " + std::to_string(target_.chat);
}
