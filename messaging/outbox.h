// The notifications the reader sends the trader through its own Telegram session. To the
// account's own Saved Messages each is a reminder: scheduled 30 seconds after Telegram's time,
// so that Telegram delivers it with an alert on every device of the trader (a message an account
// sends itself raises none). To another chat it goes at once. Never in the way: a request is
// sent and its answer taken when it comes, through no wait of the client's; at most one goes out
// every 3 seconds, what comes meanwhile gathered into the next, at most 50 kept waiting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "messaging/updates.h"
#include "platform/clocks.h"

/// Where the notifications go: the account's own Saved Messages, or a channel or group by its
/// id as the channel setting takes it (the bare number); neither: none are sent.
struct NotifyTarget {
  bool saved = false;
  std::int64_t chat = 0;
  bool any() const { return saved || chat != 0; }
};

/// What the outbox talks to.
struct OutboxIo {
  /// Sends a TDLib request and hands its answer to the function when it comes; false when
  /// nothing could be sent (a closed instance).
  std::function<bool(nlohmann::json query, std::function<void(nlohmann::json answer)> on_answer)> send;
  /// The chat id of a channel or basic group by its bare id, 0 while TDLib has not announced it.
  std::function<std::int64_t(std::int64_t id)> chat_of;
  /// One warning, without its prefix.
  std::function<void(const std::string& text)> warn;
};

class Outbox {
 public:
  Outbox(NotifyTarget target, const Clocks& clocks, OutboxIo io);

  /// True while notifications are sent: a target is set and TDLib has not refused it.
  bool on() const { return on_; }

  /// A notification to send, in its turn. Past 50 waiting, it is only counted.
  void tell(std::string text);

  /// The account's own user id (TDLib's "my_id" option): its Saved Messages' chat.
  void own_user(std::int64_t user_id);

  /// True for the chat the notifications go to: what comes back from there is the reader's own.
  bool is_own_chat(std::int64_t chat_id) const { return chat_id != 0 && chat_id == chat_id_; }

  /// From the run: sends the next notification when it is due (none after a stop).
  void pump();

  /// Sends whatever waits at once, whatever the pace, for a last word before the end.
  void flush();

  /// True while a request of the outbox waits for its answer or a message sent for its outcome.
  bool sending() const { return awaiting_answer_ || !sent_.empty(); }

  /// True while a notification waits for its turn.
  bool waiting() const { return !waiting_.empty(); }

  /// The outcomes of what was sent, from the list of updates.
  void message_sent(std::int64_t old_message_id);
  void message_send_failed(std::int64_t old_message_id, const SendFailure& failure);

 private:
  void resolve_chat();
  void send_next();
  void refused(const std::string& reason);
  std::string chat_name() const;

  NotifyTarget target_;
  const Clocks& clocks_;
  OutboxIo io_;
  bool on_;
  std::int64_t own_user_ = 0;
  std::int64_t chat_id_ = 0;       // where they go, once known
  bool asked_for_chat_ = false;    // createPrivateChat sent
  bool delivered_once_ = false;    // TDLib took one: a later failure does not end them
  bool awaiting_answer_ = false;
  Clocks::Steady::time_point asked_at_{};
  Clocks::Steady::time_point next_at_{};  // not before: the pace, or flood control's wait
  std::deque<std::string> waiting_;
  std::size_t not_kept_ = 0;
  std::map<std::int64_t, std::string> sent_;  // by the message's id while it is sent: its text
};
