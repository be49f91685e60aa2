// The messages received and not handed over yet, in the order they came, and what holds a slot's
// messages back: a fill of its gap that it owes (messaging/catch_up.h), or its expert, who has
// not taken the previous command out of the signal file (a HandOverGate). A held slot's later
// messages wait behind it; other slots' go ahead. A message deleted in its channel before its turn
// is forgotten.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "messaging/client.h"
#include "messaging/td_message.h"

/// A new message not handed over yet.
struct Received {
  TdMessage message;
  std::int64_t received_at = 0;  ///< Telegram's time (platform/clocks.h) when TDLib gave it
  /// the number of the watched slot that its chat speaks for, found when it was taken in; 0 for
  /// a chat no slot watches
  std::size_t slot = 0;
  /// false while its chat was unknown when it came: the hand-over looks the chat up first
  bool slot_known = true;
  /// an edit of the message, its new text in `message`: when it was edited, 0 while no
  /// updateMessageEdited told it
  bool edit = false;
  std::int64_t edit_date = 0;
};

class HandOverQueue {
 public:
  /// `owes_fill(slot)` tells whether slot `slot` (numbered from 1, as everywhere here) owes a
  /// fill; `gate`, when given, whether its expert holds it.
  HandOverQueue(std::function<bool(std::size_t slot)> owes_fill, HandOverGate* gate);

  /// A message as it came: after everything received.
  void take(Received received);

  /// A fill's messages, oldest first: ahead of everything received.
  void take_ahead(std::vector<Received> filled);

  /// A message whose hand-over a failure cut: first in line, to be named at the close.
  void put_back(Received received);

  /// Takes out the first message that nothing holds back; nothing when none is ready. A slot is
  /// asked of its expert once a look; after a stop (`stopping`) a slot held once stays held, as
  /// the stop cuts its wait.
  std::optional<Received> next(bool stopping);

  /// True when the last look found a slot that waits for its expert.
  bool held_by_expert() const { return held_by_expert_; }

  /// The chat `chat_id` speaks for slot `slot` from now on (the supergroup that a watched basic
  /// group became): its messages waiting here are the slot's.
  void follow(std::int64_t chat_id, std::size_t slot);

  /// The edit of message `message_id` of `chat_id` that waits here was made at `edit_date`;
  /// false when none waits.
  bool edited(std::int64_t chat_id, std::int64_t message_id, std::int64_t edit_date);

  /// Forgets the messages of `chat_id` among `message_ids` that wait here; `warn` hears of each
  /// one of a watched slot, by its date.
  void forget_deleted(std::int64_t chat_id, const std::vector<std::int64_t>& message_ids,
                      const std::function<void(std::int64_t date)>& warn);

  /// Takes out everything that waits, in order.
  std::vector<Received> take_all();

 private:
  bool expert_holds(std::size_t slot, std::vector<signed char>& asked, bool stopping);

  std::function<bool(std::size_t)> owes_fill_;
  HandOverGate* gate_;
  std::deque<Received> received_;  // in order
  bool held_by_expert_ = false;    // the last look found a slot that waits for its expert
  std::vector<bool> cut_waits_;    // by the slot's index: a stop came while it waited for its expert
};
