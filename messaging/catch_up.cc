#include "messaging/catch_up.h"

#include <ostream>
#include <stdexcept>
#include <utility>


using nlohmann::json;

CatchUp::CatchUp(std::string folder, const Watch& watch, const ChatTable& chats, std::ostream& err)
    : watch_(watch),
      chats_(chats),
      err_(err),
      marks_(std::move(folder), watch.slots().chats.size(), err),
      owed_(watch.slots().chats.size()),
      in_file_(owed_.size()),
      failing_(owed_.size()),
      frozen_(owed_.size()) {}

void CatchUp::connected() {
  for (std::size_t slot = 1; slot <= owed_.size(); ++slot)
    if (marks().get(slot)) owed_[slot - 1] = true;
}

void CatchUp::last_message_unknown(std::int64_t chat_id) {
  // Before the marks are read the start's fill is owed anyway.
  const SlotChat* slot = watch_.slot_of_chat(chat_id);
  if (slot != nullptr && loaded_ && marks_.get(slot->number)) owed_[slot->number - 1] = true;
}

bool CatchUp::owes_any() const {
  for (const bool owed : owed_)
    if (owed) return true;
  return false;
}

bool CatchUp::holds(std::size_t slot) const { return slot != 0 && owed_.at(slot - 1); }

FilledSlot CatchUp::fill_next(const TdRequest& ask) {
  FilledSlot filled;
  std::vector<json>& gap = filled.messages;
  for (std::size_t slot = 1; slot <= owed_.size(); ++slot) {
    if (!owed_[slot - 1]) continue;
    // Owed again should TDLib lose the chat's last message once more while the pages come.
    owed_[slot - 1] = false;
    const std::optional<Mark> mark = marks_.get(slot);
    if (!mark) continue;
    try {
      const std::int64_t followed = followed_chat(slot);
      fill_chat(slot, mark->chat_id, mark->message_id, ask, gap);
      // Upgraded while the reader was away: the group to its end, then the supergroup from its start.
      if (followed != 0 && mark->chat_id != followed) fill_chat(slot, followed, 0, ask, gap);
    } catch (...) {
      owed_[slot - 1] = true;
      throw;
    }
    filled.slot = slot;
    break;
  }
  return filled;
}

bool CatchUp::handled_before(std::size_t slot, std::int64_t chat_id, std::int64_t message_id) {
  return marks().handled(slot, chat_id, message_id);
}

void CatchUp::handled(std::size_t slot, const TdMessage& message) {
  if (frozen_.at(slot - 1)) return;
  const std::int64_t chat_id = message.chat_id;
  const std::int64_t message_id = message.id;
  const std::int64_t followed = followed_chat(slot);
  const std::optional<Mark> mark = marks().get(slot);
  // Once the mark is in the supergroup, a late message of the old group must not take it back.
  if (followed != 0 && mark && mark->chat_id == followed && chat_id != followed) return;
  const bool upgrade = followed == chat_id && message.content_type == "messageChatUpgradeFrom";
  keep(
      slot,
      [&] {
        if (upgrade)
          marks_.move_to(slot, chat_id, message_id);
        else
          marks_.record(slot, chat_id, message_id);
      },
      "; the reader goes on, but after a restart it would handle again what it handled since");
}

void CatchUp::cut(std::size_t slot, const TdMessage& message) {
  frozen_.at(slot - 1) = true;
  cut_.push_back({slot, message.chat_id, message.id, message.date});
}

void CatchUp::report_left(const std::vector<LeftMessage>& received, Ending ending) {
  std::vector<LeftMessage> left = cut_;
  for (const LeftMessage& message : received)
    if (message.slot != 0) left.push_back(message);
  for (const LeftMessage& message : left) {
    if (marks().handled(message.slot, message.chat_id, message.message_id)) continue;  // it came twice
    const std::string date = std::to_string(message.date);
    if (left_for_next_start(message)) {
      const char* before = ending == Ending::stopped         ? "the stop"
                           : ending == Ending::session_ended ? "the Telegram session was ended"
                                                             : "the reader ended";
      err_ << "ERROR:messaging:message dated " + date + " not handled before " + before + "; it is handled at the next start\n";
    } else {
      const char* why = ending == Ending::stopped         ? "the reader was stopped before handling it"
                        : ending == Ending::session_ended ? "the Telegram session was ended before it was handled"
                                                          : "the reader ended before handling it";
      err_ << "ERROR:messaging:message dated " + date + " dropped: " + why + "\n";
    }
  }
  err_.flush();
}

KeptMarks& CatchUp::marks() {
  if (!loaded_) {
    loaded_ = true;
    for (std::size_t slot = 1; slot <= owed_.size(); ++slot)
      in_file_[slot - 1] = marks_.load(slot, slot_chats(slot), channel_name(slot)).has_value();
  }
  return marks_;
}

// The chats a slot's mark may name: its channel or basic group, and the supergroup the group became.
std::vector<std::int64_t> CatchUp::slot_chats(std::size_t slot) const {
  const std::int64_t id = watch_.slots().chats.slot(slot).id;
  std::vector<std::int64_t> chats{supergroup_chat_id(id), basic_group_chat_id(id)};
  std::int64_t followed = watch_.slots().chats.slot(slot).followed;
  if (const auto group = chats_.basic_groups.find(id); followed == 0 && group != chats_.basic_groups.end())
    followed = group->second.upgraded_to;
  if (followed != 0) chats.push_back(supergroup_chat_id(followed));
  return chats;
}

// "Gold Room (1234567890)", or the id alone before TDLib has announced the chat.
std::string CatchUp::channel_name(std::size_t slot) const {
  const std::int64_t id = watch_.slots().chats.slot(slot).id;
  for (const std::int64_t chat_id : {supergroup_chat_id(id), basic_group_chat_id(id)})
    if (const auto known = chats_.chats.find(chat_id); known != chats_.chats.end() && !known->second.title.empty())
      return known->second.title + " (" + std::to_string(id) + ")";
  return std::to_string(id);
}

std::int64_t CatchUp::followed_chat(std::size_t slot) const {
  const std::int64_t followed = watch_.slots().chats.slot(slot).followed;
  return followed == 0 ? 0 : supergroup_chat_id(followed);
}

void CatchUp::fill_chat(std::size_t slot, std::int64_t chat_id, std::int64_t mark, const TdRequest& ask, std::vector<json>& gap) {
  FilledGap filled = fill_gap(ask, chat_id, mark);
  if (!filled.error.empty()) {
    err_ << "ERROR:messaging:messages of " + slot_name(watch_.slots(), chats_, slot) +
                " posted since the last one handled may be missing: " + filled.error + "\n"
         << std::flush;
    return;
  }
  for (json& message : filled.messages) gap.push_back(std::move(message));
}

// One line when the mark stops being kept, not one a message; the next success ends the streak.
void CatchUp::keep(std::size_t slot, const std::function<void()>& write, const char* meanwhile) {
  try {
    write();
    in_file_.at(slot - 1) = true;
    failing_.at(slot - 1) = false;
  } catch (const std::runtime_error& e) {
    if (failing_.at(slot - 1)) return;
    failing_.at(slot - 1) = true;
    err_ << "ERROR:messaging:" + std::string(e.what()) + meanwhile + "\n" << std::flush;
  }
}

// The next start handles the message when the mark in the slot's file is behind it, in its chat
// or in the basic group whose supergroup it is in; a slot without one gets one just below it.
bool CatchUp::left_for_next_start(const LeftMessage& left) {
  if (!in_file_.at(left.slot - 1)) keep(left.slot, [&] { marks_.move_to(left.slot, left.chat_id, left.message_id - 1); }, "");
  if (!in_file_.at(left.slot - 1)) return false;
  const std::optional<Mark> mark = marks_.get(left.slot);
  return mark && (mark->chat_id == left.chat_id || left.chat_id == followed_chat(left.slot));
}
