// The chats the account sees, as TDLib announces them, and the watched ones among them: which
// slot a chat speaks for, whether the account is in it, and what Telegram changes under it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "messaging/incoming_message.h"
#include "messaging/watched_channels.h"

/// TDLib's chat id of a supergroup or channel ("-100" and the id), and of a basic group.
std::int64_t supergroup_chat_id(std::int64_t supergroup_id);
std::int64_t basic_group_chat_id(std::int64_t basic_group_id);

/// Where the messages of a chat of this chatType go.
Destination destination_of(const nlohmann::json& chat_type);

struct KnownChat {
  Destination where;
  std::string title;
};

/// A basic group as TDLib last described it.
struct BasicGroup {
  nlohmann::json status;
  bool is_active = true;
  std::int64_t upgraded_to = 0;  ///< the supergroup Telegram made of it; 0 while none
};

/// Everything TDLib announced of the account's chats.
struct ChatTable {
  std::unordered_map<std::int64_t, KnownChat> chats;           ///< by chat id
  std::unordered_map<std::int64_t, nlohmann::json> supergroups;  ///< the account's status, by supergroup id
  std::unordered_map<std::int64_t, BasicGroup> basic_groups;   ///< by basic group id
};

/// Applies updateNewChat, updateChatTitle, updateSupergroup or updateBasicGroup to `table`;
/// returns false, changing nothing, for any other object.
bool apply_chat_update(ChatTable& table, const nlohmann::json& update);

/// The chat of a watched id (a channel's or a basic group's), 0 when TDLib announced none.
std::int64_t chat_of(const ChatTable& table, std::int64_t watched_id);

/// Loads one chat list ("chatListMain", "chatListArchive") through `ask` until TDLib answers
/// 404 (all loaded) or `enough()` holds. Returns TDLib's error when loading failed otherwise.
std::optional<nlohmann::json> load_chat_list(const std::function<nlohmann::json(const nlohmann::json&, const std::string&)>& ask,
                                             const char* list, const std::string& what,
                                             const std::function<bool()>& enough = [] { return false; });

enum class Membership { unknown, member, absent };

/// What the client knows of one watched slot beyond its id.
struct SlotState {
  std::int64_t followed = 0;  ///< the supergroup that the slot's basic group became
  Membership membership = Membership::unknown;
  std::int64_t member_until = 0;  ///< end of a paid membership, 0 for none
  bool warned_soon = false;       ///< the last day of that membership was named
};

/// The watched slots while the client runs: the table of watched channels, and beside it what
/// Telegram changed under each slot. A slot is its index in the table.
struct WatchedSlots {
  const WatchedChannels& channels;
  std::vector<SlotState> states;  ///< one per slot of `channels`
};

/// What a change to a watched chat means: warnings to show and chats to open.
struct WatchNews {
  std::vector<std::string> warnings;
  std::vector<std::int64_t> to_open;
};

/// The slot whose chat this is: a watched channel or basic group, or the supergroup that a
/// watched basic group became; nothing for any other chat.
std::optional<std::size_t> slot_of(const WatchedSlots& watched, const Destination& where);

/// "slot 1's channel Kestrave VIP (1385294675)", for warnings.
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
WatchNews upgrade_message(WatchedSlots& watched, const ChatTable& table, const nlohmann::json& message);

/// Names each membership that ends within a day and was not named so yet.
WatchNews memberships_ending(WatchedSlots& watched, const ChatTable& table, std::int64_t now,
                             const std::function<std::string(std::int64_t)>& date_text);

/// True when the account is a member of this basic group (active, and a member's status).
bool is_group_member(const BasicGroup& group);
