#include "messaging/chats.h"

#include <algorithm>

#include "messaging/td_objects.h"

using nlohmann::json;

namespace {

// TDLib chat ids of supergroups and channels are this minus the supergroup id ("-100" + id).
constexpr std::int64_t supergroup_chat_id_base = -1000000000000;
constexpr std::int64_t a_day = 24 * 60 * 60;

std::optional<std::size_t> slot_of_basic_group(const WatchedSlots& watched, std::int64_t id) {
  return slot_of(watched, Destination{PeerKind::peerChat, id});
}

bool slot_is_basic_group(const WatchedSlots& watched, const ChatTable& table, std::size_t slot) {
  return std::any_of(table.chats.begin(), table.chats.end(), [&](const auto& entry) {
    return entry.second.where.kind == PeerKind::peerChat && entry.second.where.id == watched.channels[slot].id;
  });
}

void name_last_day(const WatchedSlots& watched, const ChatTable& table, std::size_t slot,
                   const std::function<std::string(std::int64_t)>& date_text, WatchNews& news) {
  news.warnings.push_back("the account's membership of " + slot_name(watched, table, slot) + " ends in less than 24 hours, at " +
                          date_text(watched.states[slot].member_until) +
                          "; renew it, or no posts of it will arrive after that");
}

}  // namespace

std::int64_t supergroup_chat_id(std::int64_t supergroup_id) { return supergroup_chat_id_base - supergroup_id; }
std::int64_t basic_group_chat_id(std::int64_t basic_group_id) { return -basic_group_id; }

Destination destination_of(const json& chat_type) {
  const std::string type = type_of(chat_type);
  if (type == "chatTypeSupergroup") return {PeerKind::peerChannel, integer(chat_type, "supergroup_id")};
  if (type == "chatTypeBasicGroup") return {PeerKind::peerChat, integer(chat_type, "basic_group_id")};
  if (type == "chatTypePrivate") return {PeerKind::peerUser, integer(chat_type, "user_id")};
  if (type == "chatTypeSecret") return {PeerKind::other, integer(chat_type, "secret_chat_id")};
  return {};
}

bool apply_chat_update(ChatTable& table, const json& update) {
  const std::string type = type_of(update);
  if (type == "updateNewChat") {
    const json& chat = update.at("chat");
    table.chats[integer(chat, "id")] = {destination_of(chat.value("type", json::object())), text_field(chat, "title")};
  } else if (type == "updateChatTitle") {
    if (const auto known = table.chats.find(integer(update, "chat_id")); known != table.chats.end())
      known->second.title = text_field(update, "title");
  } else if (type == "updateSupergroup") {
    const json& supergroup = update.at("supergroup");
    table.supergroups[integer(supergroup, "id")] = supergroup.value("status", json());
  } else if (type == "updateBasicGroup") {
    const json& group = update.at("basic_group");
    table.basic_groups[integer(group, "id")] = {group.value("status", json()), group.value("is_active", true),
                                                integer(group, "upgraded_to_supergroup_id")};
  } else {
    return false;
  }
  return true;
}

std::int64_t chat_of(const ChatTable& table, std::int64_t watched_id) {
  for (const auto& [chat_id, chat] : table.chats)
    if ((chat.where.kind == PeerKind::peerChannel || chat.where.kind == PeerKind::peerChat) && chat.where.id == watched_id)
      return chat_id;
  return 0;
}

std::optional<json> load_chat_list(const std::function<json(const json&, const std::string&)>& ask, const char* list,
                                   const std::string& what, const std::function<bool()>& enough) {
  while (!enough()) {
    const json answer = ask({{"@type", "loadChats"}, {"chat_list", {{"@type", list}}}, {"limit", 100}}, what);
    if (!is_error(answer)) continue;
    if (integer(answer, "code") == 404) break;  // all chats of the list are loaded
    return answer;
  }
  return std::nullopt;
}

bool is_group_member(const BasicGroup& group) { return group.is_active && is_member_status(group.status); }

std::optional<std::size_t> slot_of(const WatchedSlots& watched, const Destination& where) {
  if (const std::optional<std::size_t> slot = slot_of(watched.channels, where)) return slot;
  if (where.kind == PeerKind::peerChannel)
    for (std::size_t i = 0; i < watched.states.size(); ++i)
      if (watched.states[i].followed == where.id) return i;
  return std::nullopt;
}

std::string slot_name(const WatchedSlots& watched, const ChatTable& table, std::size_t slot) {
  std::string title;
  for (const auto& [chat_id, chat] : table.chats)
    if (slot_of(watched, chat.where) == slot && !chat.title.empty()) title = chat.title;
  return "slot " + std::to_string(slot + 1) + "'s channel " + (title.empty() ? "" : title + " ") + "(" +
         std::to_string(watched.channels[slot].id) + ")";
}

void follow_upgrade(WatchedSlots& watched, std::size_t slot, std::int64_t supergroup_id, bool open_now, WatchNews& news) {
  if (supergroup_id == 0 || watched.states[slot].followed == supergroup_id) return;
  watched.states[slot].followed = supergroup_id;
  const std::string old_id = std::to_string(watched.channels[slot].id);
  const std::string new_id = std::to_string(supergroup_id);
  const std::string number = std::to_string(slot + 1);
  news.warnings.push_back("the basic group " + old_id + " of slot " + number + " became the supergroup " + new_id +
                          " (Telegram upgraded it); its posts go to slot " + number + " as before. Change the slot's channel id from " +
                          old_id + " to " + new_id + " in the channel setting (CHANNELS or CHANNEL_ID) at the next build");
  if (open_now) news.to_open.push_back(supergroup_chat_id(supergroup_id));
}

bool judge_membership(WatchedSlots& watched, const ChatTable& table, std::size_t slot, const json& status, std::int64_t now,
                      const std::function<std::string(std::int64_t)>& date_text, WatchNews& news) {
  SlotState& state = watched.states[slot];
  const Membership judged = is_member_status(status) ? Membership::member : Membership::absent;
  const Membership before = state.membership;
  state.membership = judged;
  if (judged == Membership::absent) {
    if (before == Membership::member)
      news.warnings.push_back("the account is no longer in " + slot_name(watched, table, slot) +
                              " (it left, or was removed, for example when a subscription ended); no posts of it will arrive");
    else if (before == Membership::unknown)
      news.warnings.push_back("the account is not in " + slot_name(watched, table, slot) +
                              "; no posts of it will arrive. Has the account joined it? signal-chats lists the channels it is in");
    state.member_until = 0;
    state.warned_soon = false;
    return false;
  }
  if (before == Membership::absent)
    news.warnings.push_back("the account is in " + slot_name(watched, table, slot) + " again; its posts arrive again");
  const std::int64_t until = member_until(status);
  if (until != state.member_until) {
    state.member_until = until;
    state.warned_soon = false;
    if (until != 0 && until - now < a_day) {
      state.warned_soon = true;
      name_last_day(watched, table, slot, date_text, news);
    } else if (until != 0) {
      news.warnings.push_back("the account's membership of " + slot_name(watched, table, slot) + " ends at " + date_text(until) +
                              " (a paid subscription); renew it in time, or no posts of it will arrive after that");
    }
  }
  return before == Membership::absent;
}

WatchNews watched_chat_changed(WatchedSlots& watched, const ChatTable& table, const json& update, std::int64_t now,
                               const std::function<std::string(std::int64_t)>& date_text) {
  WatchNews news;
  const std::string type = type_of(update);
  if (type == "updateSupergroup") {
    const std::int64_t id = integer(update.at("supergroup"), "id");
    const std::optional<std::size_t> slot = slot_of(watched, Destination{PeerKind::peerChannel, id});
    // The start judges each slot first; from then on, every change counts.
    if (!slot || watched.states[*slot].membership == Membership::unknown) return news;
    if (watched.states[*slot].followed == 0 && slot_is_basic_group(watched, table, *slot)) return news;
    if (judge_membership(watched, table, *slot, table.supergroups.at(id), now, date_text, news))
      news.to_open.push_back(supergroup_chat_id(id));
  } else if (type == "updateBasicGroup") {
    const std::int64_t id = integer(update.at("basic_group"), "id");
    const std::optional<std::size_t> slot = slot_of_basic_group(watched, id);
    if (!slot || watched.states[*slot].membership == Membership::unknown) return news;
    const BasicGroup& group = table.basic_groups.at(id);
    // An upgrade leaves the old group inactive and the account banned from it: no removal.
    if (group.upgraded_to != 0) {
      follow_upgrade(watched, *slot, group.upgraded_to, true, news);
      return news;
    }
    const json status = is_group_member(group) ? json{{"@type", "chatMemberStatusMember"}} : json();
    if (judge_membership(watched, table, *slot, status, now, date_text, news)) news.to_open.push_back(basic_group_chat_id(id));
  }
  return news;
}

WatchNews upgrade_message(WatchedSlots& watched, const ChatTable& table, const json& message) {
  WatchNews news;
  const auto found = message.find("content");
  if (found == message.end()) return news;
  const json& content = *found;
  const std::string type = type_of(content);
  if (type != "messageChatUpgradeTo" && type != "messageChatUpgradeFrom") return news;
  if (type == "messageChatUpgradeTo") {
    const auto group = table.chats.find(integer(message, "chat_id"));
    if (group == table.chats.end() || group->second.where.kind != PeerKind::peerChat) return news;
    if (const auto slot = slot_of_basic_group(watched, group->second.where.id))
      follow_upgrade(watched, *slot, integer(content, "supergroup_id"), watched.states[*slot].membership != Membership::unknown, news);
  } else if (type == "messageChatUpgradeFrom") {
    const std::int64_t supergroup_id = supergroup_chat_id_base - integer(message, "chat_id");
    if (const auto slot = slot_of_basic_group(watched, integer(content, "basic_group_id")))
      follow_upgrade(watched, *slot, supergroup_id, watched.states[*slot].membership != Membership::unknown, news);
  }
  return news;
}

WatchNews memberships_ending(WatchedSlots& watched, const ChatTable& table, std::int64_t now,
                             const std::function<std::string(std::int64_t)>& date_text) {
  WatchNews news;
  for (std::size_t slot = 0; slot < watched.states.size(); ++slot) {
    SlotState& state = watched.states[slot];
    if (state.membership != Membership::member || state.member_until == 0 || state.warned_soon) continue;
    if (state.member_until - now >= a_day) continue;
    state.warned_soon = true;
    name_last_day(watched, table, slot, date_text, news);
  }
  return news;
}
