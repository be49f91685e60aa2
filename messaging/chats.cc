/*
 * Turns TDLib's chat updates into a ChatTable and maps between TDLib chat ids and supergroup or
 * basic-group ids. apply_chat_update fills the table's four maps from each update, chat_of reads
 * what it stored, and load_chat_list sends loadChats requests until TDLib reports the list
 * exhausted.
 */
#include "messaging/chats.h"

#include "messaging/td_objects.h"
#include "settings.h"

using nlohmann::json;

namespace {

// TDLib chat ids of supergroups and channels are this minus the supergroup id ("-100" + id).
constexpr std::int64_t supergroup_chat_id_base = -1000000000000;

}  // namespace

// For example, supergroup 1385294675 gives -1000000000000 - 1385294675 = -1001385294675,
// supergroup_of_chat turns that back into 1385294675, and basic group 4242 becomes chat -4242.
std::int64_t supergroup_chat_id(std::int64_t supergroup_id) { return supergroup_chat_id_base - supergroup_id; }
std::int64_t basic_group_chat_id(std::int64_t basic_group_id) { return -basic_group_id; }
std::int64_t supergroup_of_chat(std::int64_t chat_id) { return supergroup_chat_id_base - chat_id; }

Destination destination_of(const json& chat_type) {
  const std::string type = type_of(chat_type);
  if (type == "chatTypeSupergroup") return {PeerKind::peerChannel, integer(chat_type, "supergroup_id")};
  if (type == "chatTypeBasicGroup") return {PeerKind::peerChat, integer(chat_type, "basic_group_id")};
  if (type == "chatTypePrivate") return {PeerKind::peerUser, integer(chat_type, "user_id")};
  if (type == "chatTypeSecret") return {PeerKind::other, integer(chat_type, "secret_chat_id")};
  // Any other chat type gives a default Destination.
  return {};
}

bool apply_chat_update(ChatTable& table, const json& update) {
  const std::string_view type = type_view(update);
  if (type == "updateNewChat") {
    const json& chat = update.at("chat");
    table.chats[integer(chat, "id")] = {destination_of(chat.value("type", json::object())), text_field(chat, "title")};
  } else if (type == "updateChatTitle") {
    // A title for a chat not yet announced is dropped, yet the update still counts as applied.
    if (const auto known = table.chats.find(integer(update, "chat_id")); known != table.chats.end())
      known->second.title = text_field(update, "title");
  } else if (type == "updateSupergroup") {
    const json& supergroup = update.at("supergroup");
    const std::int64_t id = integer(supergroup, "id");
    table.supergroups[id] = supergroup.value("status", json());
    const json& active = supergroup.value("usernames", json::object()).value("active_usernames", json::array());
    // Only the first active username is kept; a supergroup whose list is empty or not text loses
    // any it had.
    if (!active.empty() && active.front().is_string())
      table.usernames[id] = active.front().get<std::string>();
    else
      table.usernames.erase(id);
  } else if (type == "updateBasicGroup") {
    const json& group = update.at("basic_group");
    // A group whose update leaves out is_active counts as active.
    table.basic_groups[integer(group, "id")] = {group.value("status", json()), group.value("is_active", true),
                                                integer(group, "upgraded_to_supergroup_id")};
  } else {
    return false;
  }
  return true;
}

std::int64_t chat_of(const ChatTable& table, std::int64_t watched_id) {
  // Only chats of peerChannel or peerChat kind compare, so a private chat whose user id equals the
  // watched id is never returned.
  for (const auto& [chat_id, chat] : table.chats)
    if ((chat.where.kind == PeerKind::peerChannel || chat.where.kind == PeerKind::peerChat) && chat.where.id == watched_id)
      return chat_id;
  return 0;
}

std::optional<json> load_chat_list(const std::function<json(const json&, const std::string&)>& ask, const char* list,
                                   const std::string& what, const std::function<bool()>& enough) {
  // enough() is checked before every request, so it can end the loading before the first one; a
  // successful answer just asks for the next page.
  while (!enough()) {
    const json answer = ask({{"@type", "loadChats"}, {"chat_list", {{"@type", list}}}, {"limit", tdlib_page}}, what);
    if (!is_error(answer)) continue;
    if (integer(answer, "code") == 404) break;  // all chats of the list are loaded
    return answer;
  }
  return std::nullopt;
}
