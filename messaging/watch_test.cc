#include "messaging/watch.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "messaging/translation.h"
#include "testing/fake_clocks.h"

namespace {

using json = nlohmann::json;

constexpr std::int64_t channel_id = 1385294675;
constexpr std::int64_t channel_chat = -1001385294675;
constexpr std::int64_t group_id = 4242;
constexpr std::int64_t group_chat = -4242;
constexpr std::int64_t upgraded_id = 1500000001;
constexpr std::int64_t upgraded_chat = -1001500000001;
constexpr std::int64_t start_time = 1700000000;
constexpr std::int64_t a_day = 86400;

// What the watch is told of the chats, in TDLib's objects.
json member(std::int64_t until = 0) { return {{"@type", "chatMemberStatusMember"}, {"member_until_date", until}}; }
const json left = {{"@type", "chatMemberStatusLeft"}};
const json banned = {{"@type", "chatMemberStatusBanned"}, {"banned_until_date", 0}};
const json ok = {{"@type", "ok"}};

json error(int code, const std::string& message) { return {{"@type", "error"}, {"code", code}, {"message", message}}; }

// The number of the slot a chat speaks for, nothing for none.
std::optional<std::size_t> number_of(const SlotChat* slot) { return slot ? std::optional<std::size_t>{slot->number} : std::nullopt; }

json channel_chat_update(std::int64_t chat_id, std::int64_t supergroup_id, const std::string& title) {
  return {{"@type", "updateNewChat"},
          {"chat", {{"@type", "chat"}, {"id", chat_id}, {"title", title},
                    {"type", {{"@type", "chatTypeSupergroup"}, {"supergroup_id", supergroup_id}, {"is_channel", true}}}}}};
}
json group_chat_update(std::int64_t chat_id, std::int64_t basic_group_id, const std::string& title) {
  return {{"@type", "updateNewChat"},
          {"chat", {{"@type", "chat"}, {"id", chat_id}, {"title", title},
                    {"type", {{"@type", "chatTypeBasicGroup"}, {"basic_group_id", basic_group_id}}}}}};
}
json supergroup(std::int64_t id, const json& status) {
  return {{"@type", "supergroup"}, {"id", id}, {"status", status}, {"is_channel", true}};
}
json supergroup_update(std::int64_t id, const json& status) {
  return {{"@type", "updateSupergroup"}, {"supergroup", supergroup(id, status)}};
}
json basic_group_update(std::int64_t id, const json& status, bool is_active = true, std::int64_t upgraded_to = 0) {
  return {{"@type", "updateBasicGroup"},
          {"basic_group",
           {{"@type", "basicGroup"},
            {"id", id},
            {"status", status},
            {"is_active", is_active},
            {"upgraded_to_supergroup_id", upgraded_to}}}};
}
json message(std::int64_t chat_id, const json& content) {
  return {{"@type", "message"}, {"id", 7}, {"chat_id", chat_id}, {"date", start_time}, {"content", content}};
}

// Slot 1's channel as a chat list announces it, with the account's status in it.
std::vector<json> vip_channel(const json& status = member()) {
  return {supergroup_update(channel_id, status), channel_chat_update(channel_chat, channel_id, "Kestrave VIP")};
}

// The warnings' texts, as the operator reads them.
std::string not_in(const std::string& slot) {
  return "the account is not in " + slot +
         "; no posts of it will arrive. Has the account joined it? signal-chats lists the channels it is in";
}
std::string upgraded(const std::string& old_id, const std::string& slot) {
  return "the basic group " + old_id + " of slot " + slot +
         " became the supergroup 1500000001 (Telegram upgraded it); its posts go to slot " + slot +
         " as before. Change the slot's channel id from " + old_id +
         " to 1500000001 in the channel setting (CHANNELS or CHANNEL_ID, in signal-reader.env or the environment) before the next start";
}
std::string ends_at(const std::string& slot, std::int64_t until) {
  return "the account's membership of " + slot + " ends at @" + std::to_string(until) +
         " (a paid subscription); renew it in time, or no posts of it will arrive after that";
}
std::string last_day(const std::string& slot, std::int64_t until) {
  return "the account's membership of " + slot + " ends in less than 24 hours, at @" + std::to_string(until) +
         "; renew it, or no posts of it will arrive after that";
}
const std::string vip = "slot 1's channel Kestrave VIP (1385294675)";

// One answer to a request, and the chat updates that TDLib announces while it is asked.
struct Answer {
  std::vector<json> updates;
  json answer = ok;
};

// TDLib in the watch's own terms: a table from a request ("openChat -1001385294675",
// "loadChats chatListMain") to its answers, given in turn, the last one again and again. A
// request the table does not hold is answered "ok"; every request is recorded.
class WatchTest : public ::testing::Test {
 protected:
  using Answers = std::map<std::string, std::vector<Answer>>;

  void open(Slots slots = {{channel_id, "Kestrave VIP", "CHANNEL_01.txt"}}) {
    watch.reset();  // before the table it watches changes
    channels = SlotChats(slots);
    clocks.wall_from = [this] { return now; };
    clocks.stamp_at_from = [](std::int64_t seconds) { return "@" + std::to_string(seconds); };
    watch.emplace(channels, chats,
                  WatchIo{[this](const json& query, const std::string&) { return ask(query); },
                          [this](const std::string& text) { warnings.push_back(text); },
                          [this](const std::string& trouble) { troubles.push_back(trouble); }, {}, clocks});
  }

  // Starts the watch on `table`, and forgets what the start asked and said.
  void started(Answers table) {
    answers = std::move(table);
    watch->start();
    asked.clear();
    warnings.clear();
    troubles.clear();
  }

  static std::string request_of(const json& query) {
    const std::string type = query.at("@type");
    if (type == "loadChats") return type + " " + query.at("chat_list").at("@type").get<std::string>();
    for (const auto& [key, value] : query.items())
      if (key != "@type") return type + " " + value.dump();
    return type;
  }

  json ask(const json& query) {
    const std::string request = request_of(query);
    asked.push_back(request);
    const auto found = answers.find(request);
    if (found == answers.end() || found->second.empty()) return ok;
    std::vector<Answer>& turns = found->second;
    const Answer answer = turns.front();
    if (turns.size() > 1) turns.erase(turns.begin());
    for (const json& update : answer.updates) EXPECT_TRUE(watch->take_chat_update(update)) << update.dump();
    return answer.answer;
  }

  SlotChats channels;
  FakeClocks clocks;
  ChatTable chats;
  Answers answers;
  std::vector<std::string> asked, warnings, troubles;
  std::int64_t now = start_time;
  std::optional<Watch> watch;
};

// The account's status in the chat decides, not whether TDLib knows it: a channel it left stays
// known. The lists are loaded only until every watched chat is known.
TEST_F(WatchTest, AtTheStartEachSlotIsJudgedByTheAccountsMembershipAndOpenedWhereItIsIn) {
  const json creator_outside = {{"@type", "chatMemberStatusCreator"}, {"is_member", false}};
  const json group = group_chat_update(group_chat, group_id, "Gold group");
  const std::string gold = "slot 1's channel Gold group (4242)";
  struct Case {
    const char* name;
    std::int64_t watched;
    Answers answers;
    std::vector<std::string> asked;
    std::vector<std::string> warnings;
    std::vector<std::string> troubles;
  };
  const std::vector<Case> cases = {
      {"a channel it is in", channel_id, {{"loadChats chatListMain", {{vip_channel()}}}},
       {"loadChats chatListMain", "openChat -1001385294675"}, {}, {}},
      {"a channel it left", channel_id, {{"loadChats chatListMain", {{vip_channel(left)}}}}, {"loadChats chatListMain"},
       {not_in(vip)}, {"the account is not in " + vip}},
      {"a channel it was removed from", channel_id, {{"loadChats chatListMain", {{vip_channel(banned)}}}}, {"loadChats chatListMain"},
       {not_in(vip)}, {"the account is not in " + vip}},
      {"a channel whose creator left it", channel_id, {{"loadChats chatListMain", {{vip_channel(creator_outside)}}}},
       {"loadChats chatListMain"}, {not_in(vip)}, {"the account is not in " + vip}},
      {"a channel whose status is asked for", channel_id,
       {{"loadChats chatListMain", {{{channel_chat_update(channel_chat, channel_id, "Kestrave VIP")}}}},
        {"getSupergroup 1385294675", {{{}, supergroup(channel_id, member())}}}},
       {"loadChats chatListMain", "getSupergroup 1385294675", "openChat -1001385294675"}, {}, {}},
      {"a channel whose status cannot be had", channel_id,
       {{"loadChats chatListMain", {{{channel_chat_update(channel_chat, channel_id, "Kestrave VIP")}}}},
        {"getSupergroup 1385294675", {{{}, error(400, "CHANNEL_INVALID")}}}},
       {"loadChats chatListMain", "getSupergroup 1385294675"}, {not_in(vip)}, {"the account is not in " + vip}},
      {"a basic group it is in", group_id, {{"loadChats chatListMain", {{{basic_group_update(group_id, member()), group}}}}},
       {"loadChats chatListMain", "openChat -4242"}, {}, {}},
      {"a basic group whose status is asked for", group_id,
       {{"loadChats chatListMain", {{{group}}}},
        {"getBasicGroup 4242", {{{}, {{"@type", "basicGroup"}, {"id", group_id}, {"status", member()}, {"is_active", true}}}}}},
       {"loadChats chatListMain", "getBasicGroup 4242", "openChat -4242"}, {}, {}},
      {"an inactive basic group", group_id, {{"loadChats chatListMain", {{{basic_group_update(group_id, member(), false), group}}}}},
       {"loadChats chatListMain"}, {not_in(gold)}, {"the account is not in " + gold}},
      {"a channel in the archive", channel_id,
       {{"loadChats chatListMain", {{{}, ok}, {{}, error(404, "Not Found")}}}, {"loadChats chatListArchive", {{vip_channel()}}}},
       {"loadChats chatListMain", "loadChats chatListMain", "loadChats chatListArchive", "openChat -1001385294675"}, {}, {}},
      {"a list that cannot be loaded", channel_id,
       {{"loadChats chatListMain", {{{}, error(500, "Internal")}}}, {"loadChats chatListArchive", {{vip_channel()}}}},
       {"loadChats chatListMain", "loadChats chatListArchive", "openChat -1001385294675"},
       {"the chat list could not be loaded: 500 Internal"}, {}},
      {"a chat that cannot be opened", channel_id,
       {{"loadChats chatListMain", {{vip_channel()}}}, {"openChat -1001385294675", {{{}, error(400, "CHANNEL_PRIVATE")}}}},
       {"loadChats chatListMain", "openChat -1001385294675"},
       {"the watched chat -1001385294675 could not be opened: 400 CHANNEL_PRIVATE"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chats = {};
    asked.clear();
    warnings.clear();
    troubles.clear();
    answers = c.answers;
    open({{c.watched, "", ""}});
    watch->start();
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(warnings, c.warnings);
    EXPECT_EQ(troubles, c.troubles);
  }
}

// TDLib knows only the chats of the lists and those it met otherwise; a channel may still be
// reached by its id.
TEST_F(WatchTest, AChannelNotAmongTheChatsIsOpenedByItsIdOrWarnedAbout) {
  const Answers lists = {{"loadChats chatListMain", {{{}, error(404, "Not Found")}}},
                         {"loadChats chatListArchive", {{{}, error(404, "Not Found")}}}};
  Answers reachable = lists;
  reachable["openChat -1000000003333"] = {{{}, ok}};
  open({{3333, "Other", ""}});
  answers = reachable;
  watch->start();
  EXPECT_EQ(asked, (std::vector<std::string>{"loadChats chatListMain", "loadChats chatListArchive", "openChat -1000000003333"}));
  EXPECT_TRUE(warnings.empty());
  EXPECT_TRUE(troubles.empty());

  asked.clear();
  chats = {};
  open({{channel_id, "", ""}, {3333, "Other", ""}});
  answers = lists;
  answers["loadChats chatListMain"] = {{vip_channel()}, {{}, error(404, "Not Found")}};
  answers["openChat -1000000003333"] = {{{}, error(400, "Chat not found")}};
  watch->start();
  EXPECT_EQ(asked, (std::vector<std::string>{"loadChats chatListMain", "loadChats chatListMain", "loadChats chatListArchive",
                                             "openChat -1001385294675", "openChat -1000000003333"}));
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "the watched channel 3333 is not among the account's chats; has the account joined it? signal-chats lists "
                          "the channels it is in (400 Chat not found)"}));
  EXPECT_EQ(troubles, (std::vector<std::string>{"the account is not in slot 2's channel (3333)"}));
  EXPECT_EQ(watch->slots().state(2).membership, Membership::absent);
}

// A paid channel's bot removes a member whose subscription ended; the account may come back.
// Each change is said once, the service's status follows, and a chat it is back in is opened.
TEST_F(WatchTest, MembershipLostAndRegainedWhileRunningIsSaidOnceEachAndTheChatOpenedAgain) {
  open();
  started({{"loadChats chatListMain", {{vip_channel()}}}});
  const std::string gone = "the account is no longer in " + vip +
                           " (it left, or was removed, for example when a subscription ended); no posts of it will arrive";
  const std::string back = "the account is in " + vip + " again; its posts arrive again";
  struct Step {
    const char* name;
    json status;
    std::vector<std::string> warnings;
    std::vector<std::string> troubles;
    bool opened;  // the chat is opened again from the run
  };
  const std::vector<Step> steps = {
      {"still a member", member(), {}, {}, false},
      {"removed", banned, {gone}, {"the account is not in " + vip}, false},
      {"still out, now as one who left", left, {}, {}, false},
      {"back again", member(), {back}, {""}, true},
      {"left", left, {gone}, {"the account is not in " + vip}, false},
      {"back once more", member(), {back}, {""}, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    asked.clear();
    warnings.clear();
    troubles.clear();
    EXPECT_TRUE(watch->take_chat_update(supergroup_update(channel_id, step.status)));
    EXPECT_EQ(warnings, step.warnings);
    EXPECT_EQ(troubles, step.troubles);
    EXPECT_TRUE(asked.empty()) << "opened from the run only";
    EXPECT_EQ(watch->open_next(), step.opened);
    EXPECT_FALSE(watch->open_next());
    EXPECT_EQ(asked, step.opened ? std::vector<std::string>{"openChat -1001385294675"} : std::vector<std::string>{});
  }
  // Other updates are not the watch's; a chat no slot watches changes nothing.
  EXPECT_FALSE(watch->take_chat_update({{"@type", "updateNewMessage"}}));
  warnings.clear();
  EXPECT_TRUE(watch->take_chat_update(supergroup_update(1111, left)));
  EXPECT_TRUE(warnings.empty());
}

// Telegram turns a growing basic group into a supergroup with a new chat id. An upgrade is no
// removal: the supergroup speaks for the group's slot, one warning says what to change, and it
// is opened.
TEST_F(WatchTest, AnUpgradeIsFollowedFoundAtTheStartOrToldWhileRunning) {
  const Slots two_slots = {{channel_id, "Kestrave VIP", ""}, {group_id, "Gold group", ""}};
  const std::vector<json> gold = {basic_group_update(group_id, member()), group_chat_update(group_chat, group_id, "Gold group")};
  const std::vector<json> gold_upgraded = {basic_group_update(group_id, banned, false, upgraded_id),
                                           supergroup_update(upgraded_id, member()),
                                           channel_chat_update(upgraded_chat, upgraded_id, "Gold group")};

  // At the start: the old group names the supergroup it became.
  open(two_slots);
  std::vector<json> both = vip_channel();
  both.insert(both.end(), gold.begin(), gold.end());
  both.insert(both.end(), gold_upgraded.begin(), gold_upgraded.end());
  answers = {{"loadChats chatListMain", {{both}}}};
  watch->start();
  EXPECT_EQ(asked, (std::vector<std::string>{"loadChats chatListMain", "openChat -1001385294675", "openChat -1001500000001"}));
  EXPECT_EQ(warnings, (std::vector<std::string>{upgraded("4242", "2")}));
  EXPECT_TRUE(troubles.empty()) << "an upgrade is no removal";
  EXPECT_EQ(number_of(watch->slot_of_chat(upgraded_chat)), std::optional<std::size_t>{2});
  EXPECT_FALSE(watch->open_next()) << "opened by the start already";

  // While running: the service message in either chat, or the old group's update, whichever
  // comes first; the others say nothing more.
  std::vector<json> in_group = vip_channel();
  in_group.insert(in_group.end(), gold.begin(), gold.end());
  const json upgrade_to = message(group_chat, {{"@type", "messageChatUpgradeTo"}, {"supergroup_id", upgraded_id}});
  const json upgrade_from =
      message(upgraded_chat, {{"@type", "messageChatUpgradeFrom"}, {"title", "Gold group"}, {"basic_group_id", group_id}});
  struct Case {
    const char* name;
    std::vector<json> told;  // messages, or chat updates, in the order they come
  };
  const std::vector<Case> cases = {
      {"the old group's service message first", {upgrade_to, gold_upgraded[0], upgrade_from}},
      {"the new supergroup's service message first", {upgrade_from, upgrade_to, gold_upgraded[0]}},
      {"the old group's update first", {gold_upgraded[0], upgrade_from, upgrade_to}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chats = {};
    open(two_slots);
    started({{"loadChats chatListMain", {{in_group}}}});
    EXPECT_EQ(number_of(watch->slot_of_chat(upgraded_chat)), std::optional<std::size_t>{});
    EXPECT_TRUE(watch->take_chat_update(gold_upgraded[1]));
    EXPECT_TRUE(watch->take_chat_update(gold_upgraded[2]));
    for (const json& told : c.told) {
      if (told["@type"] == "message") {
        watch->new_message(td_message(told));
      } else {
        EXPECT_TRUE(watch->take_chat_update(told));
      }
    }
    EXPECT_EQ(warnings, (std::vector<std::string>{upgraded("4242", "2")}));
    EXPECT_TRUE(troubles.empty()) << "an upgrade is no removal";
    EXPECT_EQ(number_of(watch->slot_of_chat(upgraded_chat)), std::optional<std::size_t>{2});
    EXPECT_EQ(number_of(watch->slot_of_chat(group_chat)), std::optional<std::size_t>{2});
    EXPECT_EQ(watch->slots().chats.slot(2).followed, upgraded_id);
    asked.clear();
    EXPECT_TRUE(watch->open_next());
    EXPECT_FALSE(watch->open_next());
    EXPECT_EQ(asked, (std::vector<std::string>{"openChat -1001500000001"}));
    // From now on the supergroup's membership is the slot's.
    EXPECT_TRUE(watch->take_chat_update(supergroup_update(upgraded_id, left)));
    EXPECT_EQ(warnings.back(), "the account is no longer in slot 2's channel Gold group (4242) (it left, or was removed, for example "
                               "when a subscription ended); no posts of it will arrive");
  }

  // Before the start has judged the slot, an upgrade is followed but the start opens the chat.
  chats = {};
  warnings.clear();
  open(two_slots);
  for (const json& update : in_group) EXPECT_TRUE(watch->take_chat_update(update));
  watch->new_message(td_message(upgrade_from));
  EXPECT_EQ(warnings, (std::vector<std::string>{upgraded("4242", "2")}));
  EXPECT_FALSE(watch->open_next());
}

// A paid membership's end is named at the start, and once more within its last day.
TEST_F(WatchTest, APaidMembershipsEndIsNamedAtTheStartAndOnceAgainWithinItsLastDay) {
  const std::int64_t ends = start_time + 2 * a_day;
  open();
  answers = {{"loadChats chatListMain",
              {{vip_channel(member(ends))}}}};
  watch->start();
  EXPECT_EQ(warnings, (std::vector<std::string>{ends_at(vip, ends)}));
  EXPECT_TRUE(troubles.empty()) << "a membership that ends is no trouble yet";
  struct Step {
    std::int64_t now;
    std::vector<std::string> warnings;  // named by the run's look at the memberships
  };
  const std::vector<Step> steps = {
      {start_time, {}},
      {ends - a_day, {}},
      {ends - a_day + 1, {last_day(vip, ends)}},
      {ends - a_day + 2, {}},
      {ends - 1, {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.now);
    warnings.clear();
    now = step.now;
    watch->name_memberships_ending();
    EXPECT_EQ(warnings, step.warnings);
  }
  // Renewed: the new end is named, and its last day in turn.
  warnings.clear();
  EXPECT_TRUE(watch->take_chat_update(supergroup_update(channel_id, member(ends + 30 * a_day))));
  EXPECT_EQ(warnings, (std::vector<std::string>{ends_at(vip, ends + 30 * a_day)}));
  EXPECT_TRUE(watch->take_chat_update(supergroup_update(channel_id, member(ends + 30 * a_day))));
  EXPECT_EQ(warnings.size(), 1u) << "the same end is not named again";
  now = ends + 29 * a_day + 1;
  watch->name_memberships_ending();
  watch->name_memberships_ending();
  EXPECT_EQ(warnings, (std::vector<std::string>{ends_at(vip, ends + 30 * a_day), last_day(vip, ends + 30 * a_day)}));
  // Renewed in its last day for no more than a few hours: named as a last day at once.
  warnings.clear();
  EXPECT_TRUE(watch->take_chat_update(supergroup_update(channel_id, member(now + 3600))));
  watch->name_memberships_ending();
  EXPECT_EQ(warnings, (std::vector<std::string>{last_day(vip, now + 3600)}));
}

}  // namespace
