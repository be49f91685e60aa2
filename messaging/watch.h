// The client's watch over the watched chats. At the start it finds each slot's chat among the
// account's, judges whether the account is in it and opens it; while the client runs it follows a
// basic group that Telegram upgrades into a supergroup, and names a membership that is lost,
// regained or about to end. It reaches TDLib only through a request function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "channels/destination.h"
#include "channels/slot_chats.h"
#include "messaging/chats.h"
#include "messaging/td_message.h"
#include "platform/clocks.h"

enum class Membership { unknown, member, absent };

/// What the watch keeps of one slot while the client runs. The last message the client handled
/// there is the slot's kept mark (messaging/catch_up.h); the supergroup that its basic group
/// became, its SlotChat's.
struct SlotState {
  Membership membership = Membership::unknown;
  std::int64_t member_until = 0;  ///< end of a paid membership, 0 for none
  bool warned_soon = false;       ///< the last day of that membership was named
};

/// The watched slots while the client runs: their chats (with the upgrades followed), and
/// beside them the account's membership of each.
struct WatchedSlots {
  SlotChats& chats;
  std::vector<SlotState> states;  ///< one per slot of `chats`, by its index

  /// The state of slot `slot` (numbered from 1).
  SlotState& state(std::size_t slot) { return states.at(slot - 1); }
  const SlotState& state(std::size_t slot) const { return states.at(slot - 1); }
};

/// What a change to a watched chat means: warnings to show, chats to open, and the supergroups
/// that slots follow from now on (the slot's number and the supergroup's chat id).
struct WatchNews {
  std::vector<std::string> warnings;
  std::vector<std::int64_t> to_open;
  std::vector<std::pair<std::size_t, std::int64_t>> followed{};
};

/// "slot 1's channel Kestrave VIP (1385294675)", for warnings; `slot` is numbered from 1, as
/// everywhere below.
std::string slot_name(const WatchedSlots& watched, const ChatTable& table, std::size_t slot);

/// From now on the supergroup's messages go to the slot of the basic group it was made of; one
/// warning says what to change in the settings. `open_now` asks to open the supergroup.
void follow_upgrade(WatchedSlots& watched, std::size_t slot, std::int64_t supergroup_id, bool open_now, WatchNews& news);

/// Takes the account's `status` in the slot's chat: warns when it is not (or no longer, or again)
/// a member, and names the end of a paid membership (and its last day). `now` is the wall clock.
/// Returns true when the account is back in the chat.
bool judge_membership(WatchedSlots& watched, const ChatTable& table, std::size_t slot, const nlohmann::json& status,
                      std::int64_t now, const std::function<std::string(std::int64_t)>& date_text, WatchNews& news);

/// What a chat update that `table` has taken in means for the watched slots (an upgrade, a
/// membership lost or regained), once the start has judged them.
WatchNews watched_chat_changed(WatchedSlots& watched, const ChatTable& table, const nlohmann::json& update, std::int64_t now,
                               const std::function<std::string(std::int64_t)>& date_text);

/// The service messages of an upgrade (messageChatUpgradeTo in the old group, messageChatUpgradeFrom
/// in the new supergroup) of a watched basic group.
WatchNews upgrade_message(WatchedSlots& watched, const ChatTable& table, const TdMessage& message);

/// Names each membership that ends within a day and was not named so yet.
WatchNews memberships_ending(WatchedSlots& watched, const ChatTable& table, std::int64_t now,
                             const std::function<std::string(std::int64_t)>& date_text);

/// Sends one TDLib request (a td_api.tl function object) and returns its answer, which may be an
/// "error" object; `what` names the request in failures. The chat updates and new messages that
/// come meanwhile reach the watch (take_chat_update, new_message) before it returns.
using WatchRequest = std::function<nlohmann::json(const nlohmann::json& query, const std::string& what)>;

/// What the watch talks to, and its clocks.
struct WatchIo {
  WatchRequest ask;
  std::function<void(const std::string& text)> warn;  ///< one warning, without its prefix
  /// the trouble for the service's status: the first slot whose chat the account is not in,
  /// "" when there is none; told on each change only
  std::function<void(const std::string& trouble)> membership_trouble;
  /// the supergroup with chat id `chat_id` speaks for slot `slot` from now on
  std::function<void(std::size_t slot, std::int64_t chat_id)> followed;
  /// the wall clock for memberships, and the local time that the warnings show a date in
  const Clocks& clocks;
};

/// The watch over the slots' chats `slots` (which it follows upgrades in), in the table of the
/// chats that TDLib announced (which it reads and adds to). Both must outlive the watch.
class Watch {
 public:
  Watch(SlotChats& slots, ChatTable& chats, WatchIo io);

  /// The start's part, once logged in: loads the main and then the archived chat list until every
  /// watched chat is known, judges each slot (following an upgrade first, which is no removal)
  /// and opens the chats that the account is in. A watched chat that the account is not in, or
  /// that is not among its chats, is warned about.
  void start();

  /// Takes a chat update (updateNewChat, updateChatTitle, updateSupergroup, updateBasicGroup)
  /// into the table, and acts on what it means for a slot once the start has judged it. Returns
  /// false, changing nothing, for any other update.
  bool take_chat_update(const nlohmann::json& update);

  /// Follows the upgrade of a watched basic group that a new message (its service message) tells.
  void new_message(const TdMessage& message);

  /// For the run: opens the next chat due (a followed upgrade, a chat the account is back in)
  /// and returns true; false when none is due.
  bool open_next();

  /// For the run: names each membership that ends within a day, once.
  void name_memberships_ending();

  /// The slot that the chat with this TDLib chat id speaks for (SlotChats::slot_of); nothing for
  /// a chat that TDLib did not announce.
  const SlotChat* slot_of_chat(std::int64_t chat_id) const;

  /// The slots and what Telegram changed under them.
  const WatchedSlots& slots() const { return slots_; }

 private:
  void watch(std::size_t slot);
  nlohmann::json supergroup_status(std::int64_t supergroup_id);
  BasicGroup basic_group(std::int64_t basic_group_id);
  void tell(const WatchNews& news);
  std::function<std::string(std::int64_t)> date_text() const;
  void report_membership();

  WatchedSlots slots_;
  ChatTable& chats_;
  WatchIo io_;
  std::vector<std::int64_t> to_open_;  // chats to open from the run
  std::string membership_trouble_;     // as last told
};
