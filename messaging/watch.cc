/*
 * Tracks whether the account is in each watched slot's chat and keeps those chats open. Free
 * functions judge chat updates, upgrade messages and ending memberships against WatchedSlots and
 * the ChatTable. They change only the slot records and return their findings as WatchNews:
 * warnings, followed upgrades and chats to open. Watch runs them: start loads the chat lists and
 * judges each slot once, and later updates and messages come in through take_chat_update and
 * new_message. tell turns the news into warnings, follow callbacks and a queue that open_next
 * drains one chat per call, plus a membership report sent only when it changes.
 */
#include "messaging/watch.h"

#include <algorithm>
#include <utility>

#include "messaging/td_objects.h"

using nlohmann::json;

namespace {

// A membership that ends less than this many seconds after now draws the last-day warning.
constexpr std::int64_t a_day = 24 * 60 * 60;

// True when the account is a member of this basic group (active, and a member's status).
bool is_group_member(const BasicGroup& group) { return group.is_active && is_member_status(group.status); }

// The number of the slot whose chat `where` is (with the upgrades followed); 0 for none.
std::size_t number_of(const WatchedSlots& watched, const Destination& where) {
  // slot_of also matches the supergroup a slot followed after an upgrade, so the old group and its
  // successor give the same number.
  const SlotChat* slot = watched.chats.slot_of(where);
  return slot != nullptr ? slot->number : 0;
}

std::size_t slot_of_basic_group(const WatchedSlots& watched, std::int64_t id) {
  return number_of(watched, Destination{PeerKind::peerChat, id});
}

// Scans every chat in the table, so the cost grows with the table's size.
bool slot_is_basic_group(const WatchedSlots& watched, const ChatTable& table, std::size_t slot) {
  return std::any_of(table.chats.begin(), table.chats.end(), [&](const auto& entry) {
    return entry.second.where.kind == PeerKind::peerChat && entry.second.where.id == watched.chats.slot(slot).id;
  });
}

void name_last_day(const WatchedSlots& watched, const ChatTable& table, std::size_t slot,
                   const std::function<std::string(std::int64_t)>& date_text, WatchNews& news) {
  // This sets no flag itself. Callers set warned_soon first, so the warning comes once per end
  // date.
  news.warnings.push_back("the account's membership of " + slot_name(watched, table, slot) + " ends in less than 24 hours, at " +
                          date_text(watched.state(slot).member_until) +
                          "; renew it, or no posts of it will arrive after that");
}

}  // namespace

std::string slot_name(const WatchedSlots& watched, const ChatTable& table, std::size_t slot) {
  std::string title;
  // Takes the title of the last chat, in map order, that maps to the slot and has a title. With no
  // title the name shows only the id, for example "slot 2's channel (4242)".
  for (const auto& [chat_id, chat] : table.chats)
    if (number_of(watched, chat.where) == slot && !chat.title.empty()) title = chat.title;
  return "slot " + std::to_string(slot) + "'s channel " + (title.empty() ? "" : title + " ") + "(" +
         std::to_string(watched.chats.slot(slot).id) + ")";
}

void follow_upgrade(WatchedSlots& watched, std::size_t slot, std::int64_t supergroup_id, bool open_now, WatchNews& news) {
  // Nothing is reported unless follow accepts the supergroup for the slot.
  if (!watched.chats.follow(slot, supergroup_id)) return;
  // Read after follow: slot(slot).id still holds the basic group's id, which is the one the
  // settings hold.
  const std::string old_id = std::to_string(watched.chats.slot(slot).id);
  const std::string new_id = std::to_string(supergroup_id);
  const std::string number = std::to_string(slot);
  news.warnings.push_back("the basic group " + old_id + " of slot " + number + " became the supergroup " + new_id +
                          " (Telegram upgraded it); its posts go to slot " + number + " as before. Change the slot's channel id from " +
                          old_id + " to " + new_id + " in the channel setting (CHANNELS or CHANNEL_ID, in signal-reader.env or the environment) before the next start");
  // followed carries the supergroup's chat id, not its supergroup id.
  news.followed.emplace_back(slot, supergroup_chat_id(supergroup_id));
  // watch passes false while judging a slot, because it then opens the followed chat itself.
  if (open_now) news.to_open.push_back(supergroup_chat_id(supergroup_id));
}

bool judge_membership(WatchedSlots& watched, const ChatTable& table, std::size_t slot, const json& status, std::int64_t now,
                      const std::function<std::string(std::int64_t)>& date_text, WatchNews& news) {
  SlotState& state = watched.state(slot);
  const Membership judged = is_member_status(status) ? Membership::member : Membership::absent;
  const Membership before = state.membership;
  state.membership = judged;
  // Leaving clears the end date and the warned flag, so a later return with the same end date is
  // warned about afresh.
  if (judged == Membership::absent) {
    // Absent after absent warns nothing; only changes of standing are reported.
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
  // Warnings come only when the end date changes, so repeated updates with the same status stay
  // silent. For example, with now 1000 and until 50000, 49000 < 86400, so the last-day warning
  // comes at once and memberships_ending then skips the slot.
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
  // True only on a return from absent, which tells the caller to open the chat again. A first
  // judging from unknown returns false.
  return before == Membership::absent;
}

WatchNews watched_chat_changed(WatchedSlots& watched, const ChatTable& table, const json& update, std::int64_t now,
                               const std::function<std::string(std::int64_t)>& date_text) {
  WatchNews news;
  const std::string_view type = type_view(update);
  if (type == "updateSupergroup") {
    const std::int64_t id = integer(update.at("supergroup"), "id");
    const std::size_t slot = number_of(watched, Destination{PeerKind::peerChannel, id});
    // The start judges each slot first; from then on, every change counts.
    if (slot == 0 || watched.state(slot).membership == Membership::unknown) return news;
    // Skipped while the slot's chat is a basic group that has not yet been followed to a
    // supergroup.
    if (watched.chats.slot(slot).followed == 0 && slot_is_basic_group(watched, table, slot)) return news;
    // at() throws std::out_of_range if no status was stored for this id; take_chat_update applies
    // the update before calling here.
    if (judge_membership(watched, table, slot, table.supergroups.at(id), now, date_text, news))
      news.to_open.push_back(supergroup_chat_id(id));
  } else if (type == "updateBasicGroup") {
    const std::int64_t id = integer(update.at("basic_group"), "id");
    const std::size_t slot = slot_of_basic_group(watched, id);
    if (slot == 0 || watched.state(slot).membership == Membership::unknown) return news;
    // at() likewise needs the group already stored by apply_chat_update.
    const BasicGroup& group = table.basic_groups.at(id);
    // An upgrade leaves the old group inactive and the account banned from it: no removal.
    if (group.upgraded_to != 0) {
      // open_now is true because the slot has already been judged, so the new chat joins the open
      // queue.
      follow_upgrade(watched, slot, group.upgraded_to, true, news);
      return news;
    }
    // An active member is given a plain member status and anything else the null json, so
    // judge_membership can read both kinds of chat alike.
    const json status = is_group_member(group) ? json{{"@type", "chatMemberStatusMember"}} : json();
    if (judge_membership(watched, table, slot, status, now, date_text, news)) news.to_open.push_back(basic_group_chat_id(id));
  }
  return news;
}

WatchNews upgrade_message(WatchedSlots& watched, const ChatTable& table, const TdMessage& message) {
  WatchNews news;
  const std::string_view type = message.content_type;
  // Seen in the old group: the chat must be a known basic-group chat whose group a slot watches.
  if (type == "messageChatUpgradeTo") {
    const auto group = table.chats.find(message.chat_id);
    if (group == table.chats.end() || group->second.where.kind != PeerKind::peerChat) return news;
    // The chat is opened at once only if the slot was already judged; before that, watch opens it.
    if (const std::size_t slot = slot_of_basic_group(watched, group->second.where.id))
      follow_upgrade(watched, slot, message.supergroup_id, watched.state(slot).membership != Membership::unknown, news);
  } else if (type == "messageChatUpgradeFrom") {
    // Seen in the new supergroup: the supergroup id comes from the chat id, and the old group's id
    // from the message.
    const std::int64_t supergroup_id = supergroup_of_chat(message.chat_id);
    if (const std::size_t slot = slot_of_basic_group(watched, message.basic_group_id))
      follow_upgrade(watched, slot, supergroup_id, watched.state(slot).membership != Membership::unknown, news);
  }
  return news;
}

WatchNews memberships_ending(WatchedSlots& watched, const ChatTable& table, std::int64_t now,
                             const std::function<std::string(std::int64_t)>& date_text) {
  WatchNews news;
  // Slots are numbered from 1, so the loop runs from 1 through states.size() inclusive.
  for (std::size_t slot = 1; slot <= watched.states.size(); ++slot) {
    SlotState& state = watched.state(slot);
    // Only current members with a known end date that have not yet been warned. For example, until
    // 100000 and now 20000 leave 80000 < 86400, so the warning goes out once.
    if (state.membership != Membership::member || state.member_until == 0 || state.warned_soon) continue;
    if (state.member_until - now >= a_day) continue;
    state.warned_soon = true;
    name_last_day(watched, table, slot, date_text, news);
  }
  return news;
}

// Starts with one default SlotState per slot.
Watch::Watch(SlotChats& slots, ChatTable& chats, WatchIo io)
    : slots_{slots, std::vector<SlotState>(slots.size())}, chats_(chats), io_(std::move(io)) {}

// Posts of big channels reach a client in real time only while it has the channel open. The
// lists are loaded only until every watched chat is known: each load may meet flood control.
void Watch::start() {
  if (slots_.chats.empty()) return;
  const auto all_known = [this] {
    return std::all_of(slots_.chats.begin(), slots_.chats.end(),
                       [this](const SlotChat& slot) { return chat_of(chats_, slot.id) != 0; });
  };
  // Main list first, then the archive. A failure is warned about, and the next list still loads.
  for (const auto& [list, name] : {std::pair{"chatListMain", "chat list"}, std::pair{"chatListArchive", "archived chat list"}})
    if (const std::optional<json> failure = load_chat_list(io_.ask, list, std::string("loading the ") + name, all_known))
      io_.warn(std::string("the ") + name + " could not be loaded: " + error_text(*failure));
  // Slots are judged only after both lists are loaded, so chat_of sees every chat they brought in.
  for (const SlotChat& slot : slots_.chats) watch(slot.number);
}

bool Watch::take_chat_update(const json& update) {
  // An update that apply_chat_update rejects returns false and is judged no further.
  if (!apply_chat_update(chats_, update)) return false;
  // Judged after the update is applied, so the lookups in watched_chat_changed find the new data.
  tell(watched_chat_changed(slots_, chats_, update, io_.clocks.wall_seconds(), date_text()));
  return true;
}

void Watch::new_message(const TdMessage& message) { tell(upgrade_message(slots_, chats_, message)); }

// Chats to open again while running: a followed upgrade, a chat the account is back in.
bool Watch::open_next() {
  if (to_open_.empty()) return false;
  const std::int64_t chat_id = to_open_.front();
  // Taking from the front keeps queue order; each call sends one openChat.
  to_open_.erase(to_open_.begin());
  const json answer = io_.ask({{"@type", "openChat"}, {"chat_id", chat_id}}, "opening a watched chat");
  if (is_error(answer)) io_.warn("the watched chat " + std::to_string(chat_id) + " could not be opened: " + error_text(answer));
  // True even when opening failed, because an entry was still used up.
  return true;
}

void Watch::name_memberships_ending() { tell(memberships_ending(slots_, chats_, io_.clocks.wall_seconds(), date_text())); }

std::function<std::string(std::int64_t)> Watch::date_text() const {
  // Captures io_.clocks by reference, so the returned function must not outlive this Watch.
  return [&clocks = io_.clocks](std::int64_t seconds) { return clocks.time_stamp_at(seconds); };
}

const SlotChat* Watch::slot_of_chat(std::int64_t chat_id) const {
  const auto known = chats_.chats.find(chat_id);
  // nullptr both for a chat id TDLib never announced and for a chat no slot watches.
  return known == chats_.chats.end() ? nullptr : slots_.chats.slot_of(known->second.where);
}

// Judges whether the account is in the slot's chat (following an upgrade first, which is no
// removal), and opens the chat where it is.
void Watch::watch(std::size_t slot) {
  const std::int64_t id = slots_.chats.slot(slot).id;
  const std::int64_t chat_id = chat_of(chats_, id);
  WatchNews news;
  if (chat_id == 0) {
    // Not among the chats TDLib knows: the channel may still be reached by its id.
    const json answer = io_.ask({{"@type", "openChat"}, {"chat_id", supergroup_chat_id(id)}}, "opening the watched channel");
    // A channel that opens by its id is left unjudged: its membership stays as it was and nothing
    // is reported.
    if (!is_error(answer)) return;
    // The warning comes once; a slot already absent is marked again without a warning.
    if (slots_.state(slot).membership != Membership::absent)
      io_.warn("the watched channel " + std::to_string(id) +
               " is not among the account's chats; has the account joined it? signal-chats lists the channels it is in (" +
               error_text(answer) + ")");
    slots_.state(slot).membership = Membership::absent;
    report_membership();
    return;
  }
  std::int64_t open = chat_id;
  json status;
  // For a basic group, an upgrade found now is followed before judging. The group's own membership
  // counts only while no upgrade is followed.
  if (chats_.chats.at(chat_id).where.kind == PeerKind::peerChat) {
    const BasicGroup group = basic_group(id);
    if (group.upgraded_to != 0) follow_upgrade(slots_, slot, group.upgraded_to, false, news);
    if (slots_.chats.slot(slot).followed == 0 && is_group_member(group)) status = {{"@type", "chatMemberStatusMember"}};
  }
  // A followed supergroup overrides the group: its chat is the one opened and its status is the
  // one judged.
  if (const std::int64_t followed = slots_.chats.slot(slot).followed; followed != 0) {
    open = supergroup_chat_id(followed);
    status = supergroup_status(followed);
  } else if (chats_.chats.at(chat_id).where.kind == PeerKind::peerChannel) {
    status = supergroup_status(id);
  }
  // The status stays null for a chat of any other kind and for a basic group whose member check
  // fails.
  judge_membership(slots_, chats_, slot, status, io_.clocks.wall_seconds(), date_text(), news);
  tell(news);
  // Only a member's chat gets openChat.
  if (slots_.state(slot).membership != Membership::member) return;
  const json answer = io_.ask({{"@type", "openChat"}, {"chat_id", open}}, "opening the watched channel");
  if (is_error(answer)) io_.warn("the watched chat " + std::to_string(open) + " could not be opened: " + error_text(answer));
}

// The account's status in a supergroup, as TDLib announced it or, failing that, as it answers.
json Watch::supergroup_status(std::int64_t supergroup_id) {
  // A cached status is used as it is; only a miss asks getSupergroup, and its answer is cached.
  if (const auto known = chats_.supergroups.find(supergroup_id); known != chats_.supergroups.end()) return known->second;
  const json supergroup = io_.ask({{"@type", "getSupergroup"}, {"supergroup_id", supergroup_id}}, "the look-up of a watched channel");
  // A failed look-up returns null and caches nothing, so the next call asks again.
  if (is_error(supergroup)) return json();
  return chats_.supergroups[supergroup_id] = supergroup.value("status", json());
}

BasicGroup Watch::basic_group(std::int64_t basic_group_id) {
  if (const auto known = chats_.basic_groups.find(basic_group_id); known != chats_.basic_groups.end()) return known->second;
  const json group = io_.ask({{"@type", "getBasicGroup"}, {"basic_group_id", basic_group_id}}, "the look-up of a watched group");
  // A failed look-up gives an inactive group with no status and no upgrade, and nothing is cached.
  if (is_error(group)) return {json(), false, 0};
  // is_active is taken as true when the answer omits it.
  return chats_.basic_groups[basic_group_id] = {group.value("status", json()), group.value("is_active", true),
                                                integer(group, "upgraded_to_supergroup_id")};
}

void Watch::tell(const WatchNews& news) {
  for (const std::string& warning : news.warnings) io_.warn(warning);
  // followed is optional in WatchIo; without it, followed upgrades are only warned about.
  if (io_.followed)
    for (const auto& [slot, chat_id] : news.followed) io_.followed(slot, chat_id);
  to_open_.insert(to_open_.end(), news.to_open.begin(), news.to_open.end());
  // The membership report is redone only when some warning was given, since that is when a slot's
  // standing may have changed.
  if (!news.warnings.empty()) report_membership();
}

// The first slot whose chat the account is not in, for the service's status; told on a change.
void Watch::report_membership() {
  std::string trouble;
  // Stops at the first absent slot; the text stays empty when no slot is absent.
  for (std::size_t slot = 1; slot <= slots_.states.size() && trouble.empty(); ++slot)
    if (slots_.state(slot).membership == Membership::absent) trouble = "the account is not in " + slot_name(slots_, chats_, slot);
  // Sent only when the text differs from the last one sent, including a change back to empty.
  if (trouble != membership_trouble_) io_.membership_trouble(trouble);
  membership_trouble_ = trouble;
}
