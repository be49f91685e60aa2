/*
 * Keeps the received messages in a deque in arrival order and hands out the first one that nothing
 * holds back. take appends, take_ahead puts a fill's messages before everything, and put_back
 * pushes one message to the front. next scans in order: a message with slot 0 is ready at once, a
 * slot that owes a fill is skipped, and otherwise the gate is asked, once per slot per scan
 * through a per-call cache. A slot found held while stopping is remembered in cut_waits_ and
 * counts as held in every later scan. follow, edited and forget_deleted change waiting entries in
 * place, and take_all empties the queue.
 */
#include "messaging/hand_over_queue.h"

#include <algorithm>
#include <iterator>
#include <utility>

HandOverQueue::HandOverQueue(std::function<bool(std::size_t slot)> owes_fill, HandOverGate* gate)
    : owes_fill_(std::move(owes_fill)), gate_(gate) {}

void HandOverQueue::take(Received received) { received_.push_back(std::move(received)); }

void HandOverQueue::take_ahead(std::vector<Received> filled) {
  // Inserting the whole range at the front keeps the fill's own order, so its oldest message comes
  // first and ahead of everything already waiting.
  received_.insert(received_.begin(), std::make_move_iterator(filled.begin()), std::make_move_iterator(filled.end()));
}

// Each put_back goes ahead of any earlier one, so the last message cut is the first in line.
void HandOverQueue::put_back(Received received) { received_.push_front(std::move(received)); }

// True while the gate holds the slot back. Asked once a slot in each look for the next message.
bool HandOverQueue::expert_holds(std::size_t slot, std::vector<signed char>& asked, bool stopping) {
  // Slots count from 1, so slot 1 is index 0; next never calls this for slot 0.
  const std::size_t index = slot - 1;
  // Each entry is -1 while not asked in this scan, 0 when not held and 1 when held; the vector
  // grows to the highest slot seen.
  if (asked.size() <= index) asked.resize(index + 1, -1);
  if (asked[index] < 0) {
    // A wait that a stop already cut stays held without asking the gate again.
    bool held = index < cut_waits_.size() && cut_waits_[index];
    if (!held) held = gate_->held_until(slot).has_value();
    if (held && stopping) {
      if (cut_waits_.size() <= index) cut_waits_.resize(index + 1);
      cut_waits_[index] = true;
    }
    asked[index] = held ? 1 : 0;
    // This is ORed over the whole scan; next clears it before each scan.
    held_by_expert_ = held_by_expert_ || held;
  }
  return asked[index] == 1;
}

std::optional<Received> HandOverQueue::next(bool stopping) {
  held_by_expert_ = false;
  std::vector<signed char> asked;
  // find_if stops at the first ready message; the cache gives every later message of a held slot
  // the same answer, so those stay behind it while other slots' messages go ahead.
  const auto ready = std::find_if(received_.begin(), received_.end(), [&](const Received& received) {
    if (received.slot == 0) return true;
    // A slot that owes a fill is skipped before the gate is asked, so it never sets
    // held_by_expert_.
    if (owes_fill_(received.slot)) return false;
    return gate_ == nullptr || !expert_holds(received.slot, asked, stopping);
  });
  if (ready == received_.end()) return std::nullopt;
  Received taken = std::move(*ready);
  received_.erase(ready);
  return taken;
}

void HandOverQueue::follow(std::int64_t chat_id, std::size_t slot) {
  // Only entries taken in with a known chat and no slot get the slot; entries with a slot already,
  // or with slot_known false, are left as they are.
  for (Received& received : received_)
    if (received.message.chat_id == chat_id && received.slot_known && received.slot == 0) received.slot = slot;
}

bool HandOverQueue::edited(std::int64_t chat_id, std::int64_t message_id, std::int64_t edit_date) {
  // The search runs from the newest entry back, so the latest undated edit of that message gets
  // the date; edit_date 0 marks an edit not dated yet.
  for (auto it = received_.rbegin(); it != received_.rend(); ++it)
    if (it->edit && it->message.chat_id == chat_id && it->message.id == message_id && it->edit_date == 0) {
      it->edit_date = edit_date;
      return true;
    }
  return false;
}

void HandOverQueue::forget_deleted(std::int64_t chat_id, const std::vector<std::int64_t>& message_ids,
                                   const std::function<void(std::int64_t date)>& warn) {
  for (auto it = received_.begin(); it != received_.end();) {
    const bool deleted = it->message.chat_id == chat_id &&
                         std::find(message_ids.begin(), message_ids.end(), it->message.id) != message_ids.end();
    if (!deleted) {
      ++it;
      continue;
    }
    // Only a message of a watched slot is warned about; one of an unwatched chat is dropped
    // quietly.
    if (it->slot != 0) warn(it->message.date);
    it = received_.erase(it);
  }
}

std::vector<Received> HandOverQueue::take_all() {
  // The entries are moved out in order; clear then drops the moved-from shells.
  std::vector<Received> all(std::make_move_iterator(received_.begin()), std::make_move_iterator(received_.end()));
  received_.clear();
  return all;
}
