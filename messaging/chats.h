// The chats the account sees, as TDLib announces them: where each one's messages go, its title,
// and the account's status in its supergroup or basic group.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "channels/destination.h"

/// TDLib's chat id of a supergroup or channel ("-100" and the id), and of a basic group.
std::int64_t supergroup_chat_id(std::int64_t supergroup_id);
std::int64_t basic_group_chat_id(std::int64_t basic_group_id);

/// The supergroup id of a supergroup's or channel's chat id (the "-100" taken off).
std::int64_t supergroup_of_chat(std::int64_t chat_id);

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
  /// the public username of a supergroup or channel that has one, by supergroup id
  std::unordered_map<std::int64_t, std::string> usernames;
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
