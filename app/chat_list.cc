#include "app/chat_list.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/session_lock.h"
#include "messaging/chats.h"
#include "messaging/td_objects.h"
#include "settings.h"
#include "signals/unicode.h"

namespace {

using nlohmann::json;

// getChats returns at most this many chats of a list: all of them once they are loaded.
constexpr std::int32_t every_chat = std::numeric_limits<std::int32_t>::max();

// The answer to `query`, which must be of type `expected`; an error or another shape is a failure.
json ask(TelegramClient& client, const json& query, const std::string& what, const std::string& expected) {
  json answer = client.call(query, what);
  if (is_error(answer)) throw std::runtime_error("Telegram refused " + what + ": " + error_text(answer));
  if (type_of(answer) != expected)
    throw std::runtime_error("TDLib answered " + what + " with \"" + type_of(answer) + "\" instead of \"" + expected + "\"");
  return answer;
}

// The chat ids of one chat list, after loading all of it.
std::vector<std::int64_t> chats_of(TelegramClient& client, const std::string& list, const std::string& name) {
  const auto call = [&client](const json& query, const std::string& what) { return client.call(query, what); };
  if (const std::optional<json> failure = load_chat_list(call, list.c_str(), "loading the " + name))
    throw std::runtime_error("the " + name + " could not be loaded: " + error_text(*failure));
  const json chat_list = {{"@type", list}};
  const json chats = ask(client, {{"@type", "getChats"}, {"chat_list", chat_list}, {"limit", every_chat}}, "the " + name, "chats");
  return chats.at("chat_ids").get<std::vector<std::int64_t>>();
}

std::string primary_username(const json& supergroup) {
  const json usernames = supergroup.value("usernames", json());
  if (!usernames.is_object()) return "";
  const json active = usernames.value("active_usernames", json::array());
  return active.is_array() && !active.empty() && active[0].is_string() ? active[0].get<std::string>() : "";
}

// The chat as listed, or nothing for a private or secret chat, a chat that the account is not
// a member of, and a basic group that became a supergroup (that one is listed in its place, and
// `upgrades` notes which group it was made of).
std::optional<ListedChat> listed(TelegramClient& client, std::int64_t chat_id, std::map<std::int64_t, std::int64_t>& upgrades) {
  const std::string which = "chat " + std::to_string(chat_id);
  const json chat = ask(client, {{"@type", "getChat"}, {"chat_id", chat_id}}, "the look-up of " + which, "chat");
  const json type = chat.at("type");
  ListedChat found;
  found.title = chat.at("title").get<std::string>();
  if (type_of(type) == "chatTypeSupergroup") {
    found.id = type.at("supergroup_id").get<std::int64_t>();
    const json supergroup = ask(client, {{"@type", "getSupergroup"}, {"supergroup_id", found.id}},
                                "the look-up of the supergroup of " + which, "supergroup");
    if (!is_member_status(supergroup.value("status", json()))) return std::nullopt;
    found.kind = type.value("is_channel", false) ? ChatKind::channel : ChatKind::supergroup;
    found.username = primary_username(supergroup);
    return found;
  }
  if (type_of(type) == "chatTypeBasicGroup") {
    found.id = type.at("basic_group_id").get<std::int64_t>();
    const json group = ask(client, {{"@type", "getBasicGroup"}, {"basic_group_id", found.id}},
                           "the look-up of the basic group of " + which, "basicGroup");
    if (const std::int64_t upgraded_to = integer(group, "upgraded_to_supergroup_id"); upgraded_to != 0) {
      upgrades[upgraded_to] = found.id;
      return std::nullopt;
    }
    if (!is_member_status(group.value("status", json())) || !group.value("is_active", true)) return std::nullopt;
    found.kind = ChatKind::basic_group;
    return found;
  }
  return std::nullopt;
}

const char* kind_name(ChatKind kind) {
  switch (kind) {
    case ChatKind::channel:
      return "channel";
    case ChatKind::supergroup:
      return "supergroup";
    case ChatKind::basic_group:
      return "basic group";
  }
  return "";
}

std::string padded(std::string text, std::size_t width) {
  text.resize(std::max(text.size(), width), ' ');
  return text;
}

}  // namespace

std::vector<ListedChat> list_chats(TelegramClient& client, const std::string& phone_number) {
  try {
    client.start(phone_number);
  } catch (const ClientError& failure) {
    // The other program took the session after our own look at it.
    if (std::string(failure.what()).find("Can't lock file") != std::string::npos)
      throw std::runtime_error(session_in_use_text(std::string(session_name), std::nullopt));
    throw;
  }
  std::vector<ListedChat> chats;
  try {
    std::vector<std::int64_t> chat_ids = chats_of(client, "chatListMain", "main chat list");
    for (const std::int64_t id : chats_of(client, "chatListArchive", "archived chat list")) chat_ids.push_back(id);
    std::set<std::int64_t> seen;
    std::map<std::int64_t, std::int64_t> upgrades;  // supergroup id -> the basic group it was made of
    for (const std::int64_t chat_id : chat_ids)
      if (seen.insert(chat_id).second)
        if (std::optional<ListedChat> chat = listed(client, chat_id, upgrades)) chats.push_back(std::move(*chat));
    for (ListedChat& chat : chats)
      if (const auto from = upgrades.find(chat.id); from != upgrades.end() && chat.kind != ChatKind::basic_group)
        chat.upgraded_from = from->second;
  } catch (const json::exception& e) {
    throw std::runtime_error(std::string("TDLib described the chats in an unexpected shape: ") + e.what());
  }
  std::vector<std::pair<std::string, ListedChat>> by_title;
  for (ListedChat& chat : chats) by_title.emplace_back(upper_case(chat.title), std::move(chat));
  std::sort(by_title.begin(), by_title.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second.id < b.second.id;
  });
  chats.clear();
  for (auto& [key, chat] : by_title) chats.push_back(std::move(chat));
  return chats;
}

std::string format_chat_list(const std::vector<ListedChat>& chats, const Slots& watched) {
  // The reader follows a watched basic group into the supergroup it became.
  const auto slot_mark = [&watched](const ListedChat& chat) {
    const PeerKind kind = chat.kind == ChatKind::basic_group ? PeerKind::peerChat : PeerKind::peerChannel;
    const Slot* slot = watched.slot_of({kind, chat.id});
    if (slot == nullptr && chat.upgraded_from != 0) slot = watched.slot_of({PeerKind::peerChat, chat.upgraded_from});
    return slot != nullptr ? "slot " + std::to_string(slot->number) : std::string();
  };
  std::size_t id_width = 0, kind_width = 0, username_width = 0, slot_width = 0;
  for (const ListedChat& chat : chats) {
    id_width = std::max(id_width, std::to_string(chat.id).size());
    kind_width = std::max(kind_width, std::string(kind_name(chat.kind)).size());
    if (!chat.username.empty()) username_width = std::max(username_width, chat.username.size() + 1);
    slot_width = std::max(slot_width, slot_mark(chat).size());
  }
  // The title comes last: its width on the screen is not known (wide letters, emoji), and
  // every column before it stays aligned whatever it holds.
  std::string text;
  for (const ListedChat& chat : chats) {
    text += padded(std::to_string(chat.id), id_width) + "  " + padded(kind_name(chat.kind), kind_width) + "  ";
    if (username_width > 0) text += padded(chat.username.empty() ? "" : "@" + chat.username, username_width) + "  ";
    if (slot_width > 0) text += padded(slot_mark(chat), slot_width) + "  ";
    text += chat.title + "\n";
  }
  return text;
}

std::string watch_hint(const std::vector<ListedChat>& chats, const Slots& watched) {
  if (chats.empty()) return "";
  const auto is_watched = [&watched](const ListedChat& chat) {
    const PeerKind kind = chat.kind == ChatKind::basic_group ? PeerKind::peerChat : PeerKind::peerChannel;
    return watched.slot_of({kind, chat.id}) != nullptr ||
           (chat.upgraded_from != 0 && watched.slot_of({PeerKind::peerChat, chat.upgraded_from}) != nullptr);
  };
  // A channel not watched yet makes the likeliest example; any chat will do.
  auto example = std::find_if(chats.begin(), chats.end(),
                              [&](const ListedChat& chat) { return chat.kind == ChatKind::channel && !is_watched(chat); });
  if (example == chats.end())
    example = std::find_if(chats.begin(), chats.end(), [&](const ListedChat& chat) { return !is_watched(chat); });
  if (example == chats.end()) example = chats.begin();
  // The name goes in single quotes in the file, and ";" separates the entries: neither may be in it.
  std::string name;
  for (const char c : example->title)
    if (c != '\'' && c != ';' && static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) name += c;
  while (!name.empty() && name.front() == ' ') name.erase(name.begin());
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.empty()) name = "channel";
  return "To watch a channel, put its id and a name for the console lines into " + std::string(settings_file_name) +
         " (or the environment), for example:\n  CHANNELS='" + std::to_string(example->id) + "=" + name +
         "'\nSeveral: CHANNELS='id=name;id=name', slot 1 first, each with its signal file CHANNEL_01.txt, CHANNEL_02.txt, ...\n";
}
