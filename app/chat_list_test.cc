/*
 * Tests list_chats, format_chat_list and watch_hint against a FakeTdlib that answers from scripted
 * chats. The fixture's handlers do several things. They reach the ready states on getOption and
 * announce the `announced` chats by updateNewChat. They answer loadChats twice for each list and
 * then 404, and serve getChats only once a list is fully loaded. They answer getChat,
 * getSupergroup and getBasicGroup from main, archive and announced. list() opens a client on a
 * fresh database folder, lists, and resets the client, so a test sets main, archive and announced
 * first and checks the recorded requests afterwards.
 */
#include "app/chat_list.h"

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/session_lock.h"
#include "settings.h"
#include "testing/fake_tdlib.h"
#include "testing/scripted_login.h"
#include "testing/test_folder.h"

namespace {

using json = nlohmann::json;

// What a chat list request may be answered from: a chat as TDLib describes it, and the
// supergroup or basic group behind it.
struct ScriptedChat {
  // The chat id TDLib uses: -1000000000000 minus the id for a supergroup, the negated id for a
  // basic group, and the user id for a private chat.
  std::int64_t chat_id;
  json type;
  std::string title;
  json details;  // the supergroup or basic group object; null for other chats
};

// Plain membership, the status under which a scripted chat is expected in the listing.
json member() { return {{"@type", "chatMemberStatusMember"}, {"member_until_date", 0}}; }

// The first active name is the one list_chats shows. An empty list gives an empty editable name
// and no username column entry.
json usernames(std::vector<std::string> active) {
  return {{"@type", "usernames"},
          {"active_usernames", active},
          {"disabled_usernames", json::array()},
          {"editable_username", active.empty() ? "" : active[0]},
          {"collectible_usernames", json::array()}};
}

ScriptedChat supergroup(std::int64_t id, bool is_channel, const std::string& title, json names = nullptr,
                        json status = member()) {
  // Supergroup 1385294675 becomes chat -1001385294675, the id that the failed look-up test expects
  // in its message.
  return {-1000000000000 - id,
          {{"@type", "chatTypeSupergroup"}, {"supergroup_id", id}, {"is_channel", is_channel}},
          title,
          {{"@type", "supergroup"}, {"id", id}, {"usernames", names}, {"date", 1700000000}, {"status", status},
           {"member_count", 0}, {"is_channel", is_channel}}};
}

// A group scripted as not active is also scripted as upgraded to supergroup 77. list_chats leaves
// such a group out and notes it for supergroup 77.
ScriptedChat basic_group(std::int64_t id, const std::string& title, json status = member(), bool is_active = true) {
  return {-id,
          {{"@type", "chatTypeBasicGroup"}, {"basic_group_id", id}},
          title,
          {{"@type", "basicGroup"}, {"id", id}, {"member_count", 3}, {"status", status}, {"is_active", is_active},
           {"upgraded_to_supergroup_id", is_active ? 0 : 77}}};
}

// Private and secret chats have no details. list_chats leaves them out from their chat type alone,
// with no group look-up.
ScriptedChat private_chat(std::int64_t user_id, const std::string& title) {
  return {user_id, {{"@type", "chatTypePrivate"}, {"user_id", user_id}}, title, nullptr};
}

ScriptedChat secret_chat(std::int64_t user_id, const std::string& title) {
  return {user_id + 1, {{"@type", "chatTypeSecret"}, {"secret_chat_id", 5}, {"user_id", user_id}}, title, nullptr};
}

// Requests that only read; signal-chats must never send anything else (close ends the instance).
const std::set<std::string> reading_requests = {"getOption", "loadChats",     "getChats", "getChat",
                                                "getSupergroup", "getBasicGroup", "close"};

class ChatListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = fresh_test_folder("chat_list_test");
    // Answering getOption with the ready authorization and connection states lets start finish.
    // The announcements then reach the client before any list is loaded.
    td.on["getOption"] = [this](const json&) {
      td.update(FakeTdlib::authorization("authorizationStateReady"));
      td.update(FakeTdlib::connection("connectionStateReady"));
      for (const ScriptedChat& chat : announced) td.update(FakeTdlib::new_chat(chat.chat_id, chat.type, chat.title));
    };
    // Each list comes in two portions, then 404 as TDLib says that all chats are loaded.
    td.on["loadChats"] = [this](const json& request) {
      // loads_ counts the loadChats calls for each list type. The first two calls succeed, and the
      // third gets 404 and leaves the count at 3, the value getChats requires.
      if (loads_[request["chat_list"]["@type"]]++ < 2) return td.answer_ok(request);
      td.answer_error(request, 404, "Not Found");
    };
    td.on["getChats"] = [this](const json& request) {
      // Fails the test if getChats for a list comes before both portions and the 404 of that list.
      ASSERT_EQ(loads_[request["chat_list"]["@type"]], 3) << "getChats before the list was loaded";
      const auto& list = request["chat_list"]["@type"] == "chatListArchive" ? archive : main;
      json ids = json::array();
      for (const ScriptedChat& chat : list) ids.push_back(chat.chat_id);
      td.answer(request, {{"@type", "chats"}, {"total_count", ids.size()}, {"chat_ids", ids}});
    };
    td.on["getChat"] = [this](const json& request) {
      // Looks in main, archive and announced alike, so a getChat for an announced chat would be
      // answered. The first test counts getChat requests to show that none is sent.
      const ScriptedChat* chat = find([&](const ScriptedChat& c) { return c.chat_id == request["chat_id"]; });
      if (chat == nullptr) return td.answer_error(request, 400, "Chat not found");
      td.answer(request, {{"@type", "chat"}, {"id", chat->chat_id}, {"type", chat->type}, {"title", chat->title}});
    };
    td.on["getSupergroup"] = [this](const json& request) { answer_details(request, "supergroup", "supergroup_id"); };
    td.on["getBasicGroup"] = [this](const json& request) { answer_details(request, "basicGroup", "basic_group_id"); };
    // close moves the fake to the closed authorization state, which ends the instance.
    td.on["close"] = [this](const json&) { td.update(FakeTdlib::authorization("authorizationStateClosed")); };
  }

  void TearDown() override {
    // A test that throws out of list() leaves the client open, so it is reset here before its
    // database folder is removed.
    client.reset();
    std::filesystem::remove_all(directory_);
  }

  std::vector<ListedChat> list() {
    TdlibSettings settings;
    settings.database_directory = (directory_ / "Telegram").string();
    settings.api_id = 94575;
    settings.api_hash = "0123456789abcdef0123456789abcdef";
    // td supplies the clocks and the JSON interface, so every request reaches the handlers set in
    // SetUp.
    client = open_tdlib_client(std::move(settings), td.clocks, login, err, td.json_interface());
    std::vector<ListedChat> chats = list_chats(*client, "+4915112345678");
    client.reset();
    return chats;
  }

  // Every request signal-chats sent only read, and it closed TDLib at the end.
  void expect_only_reading_and_a_close() const {
    // Any request type outside reading_requests fails here, and the failure names that type.
    for (const std::string& type : td.request_types()) EXPECT_TRUE(reading_requests.count(type)) << type;
    ASSERT_FALSE(td.sent.empty());
    // The last recorded request must be close, after all the reading.
    EXPECT_EQ(td.request_types().back(), "close");
  }

  FakeTdlib td;
  std::vector<ScriptedChat> main, archive, announced;
  ScriptedLogin login;
  std::ostringstream out, err;
  std::unique_ptr<TelegramClient> client;

 private:
  template <typename Predicate>
  const ScriptedChat* find(Predicate matches) const {
    // Searches main, archive and announced in that order and returns the first match. The pointer
    // stays valid only while those vectors are unchanged.
    for (const auto* list : {&main, &archive, &announced})
      for (const ScriptedChat& chat : *list)
        if (matches(chat)) return &chat;
    return nullptr;
  }

  void answer_details(const json& request, const std::string& type, const char* key) {
    const ScriptedChat* chat = find([&](const ScriptedChat& c) {
      // Matches on object type and id together, so a supergroup and a basic group with the same
      // number are kept apart. Chats with null details never match.
      return c.details.is_object() && c.details["@type"] == type && c.details["id"] == request[key];
    });
    if (chat == nullptr) return td.answer_error(request, 400, "Not found");
    td.answer(request, chat->details);
  }

  // Counts loadChats calls per chat list type over the whole test.
  std::map<std::string, int> loads_;
  std::filesystem::path directory_;
};

TEST_F(ChatListTest, ListsTheChannelsAndGroupsOfBothListsByTitleWithTheSettingsIds) {
  // Each kind of chat that list_chats leaves out appears once: a private chat, a secret chat, a
  // basic group that was left, an upgraded group and a banned supergroup.
  main = {
      supergroup(1385294675, true, "Kestrave VIP", usernames({"kestrave_vip", "kestrave"})),
      private_chat(777, "Anna"),
      supergroup(1500000001, false, "alpha traders"),
      basic_group(4242, "Family, friends & co"),
      secret_chat(888, "Bob"),
      supergroup(1600000002, true, "сигналы, золото и нефть", usernames({"zoloto"})),
      basic_group(4343, "Old group", {{"@type", "chatMemberStatusLeft"}}),
      basic_group(4444, "Upgraded group", member(), false),
      supergroup(1700000003, false, "Kicked out", nullptr, {{"@type", "chatMemberStatusBanned"}, {"banned_until_date", 0}}),
  };
  // One archived channel has an empty usernames list, so it shows no username.
  archive = {
      supergroup(1800000004, true, "Σήματα Forex", usernames({})),
      supergroup(1900000005, false, "Beta", usernames({"beta_chat"})),
  };
  // Announced by updateNewChat (a chat seen through a link), but the account is in no list of it.
  announced = {supergroup(1111111111, true, "Never joined")};

  const std::vector<ListedChat> chats = list();

  // The order follows the upper-cased titles, so "alpha traders" comes before "Beta" although a >
  // B in plain bytes. The username column is as wide as "@kestrave_vip". In the second call slots
  // are numbered from 1 in the order given. Slot 4 watches 777, a private chat that is not listed,
  // so no line shows slot 4.
  EXPECT_EQ(format_chat_list(chats),
            "1500000001  supergroup                  alpha traders\n"
            "1900000005  supergroup   @beta_chat     Beta\n"
            "4242        basic group                 Family, friends & co\n"
            "1385294675  channel      @kestrave_vip  Kestrave VIP\n"
            "1800000004  channel                     Σήματα Forex\n"
            "1600000002  channel      @zoloto        сигналы, золото и нефть\n");
  // The chats that the reader's slots watch are marked with their slot.
  EXPECT_EQ(format_chat_list(chats, {{1600000002, "", ""}, {1385294675, "", ""}, {4242, "", ""}, {777, "", ""}}),
            "1500000001  supergroup                          alpha traders\n"
            "1900000005  supergroup   @beta_chat             Beta\n"
            "4242        basic group                 slot 3  Family, friends & co\n"
            "1385294675  channel      @kestrave_vip  slot 2  Kestrave VIP\n"
            "1800000004  channel                             Σήματα Forex\n"
            "1600000002  channel      @zoloto        slot 1  сигналы, золото и нефть\n");
  expect_only_reading_and_a_close();
  // One getChat per chat of the two lists shows that the announced chat is never looked up.
  EXPECT_EQ(td.requests("getChat").size(), main.size() + archive.size()) << "only chats of the two lists are looked up";
  // -1001111111111 is the chat id of the announced supergroup 1111111111.
  for (const json& request : td.requests("getChat")) EXPECT_NE(request["chat_id"], -1001111111111);
  EXPECT_EQ(out.str(), "");
}

TEST_F(ChatListTest, TheSupergroupThatAWatchedBasicGroupBecameCarriesItsSlot) {
  // list_chats applies upgrades in a pass after all chats are looked up, so the order of these two
  // chats does not matter.
  main = {basic_group(4444, "Gold group", member(), false), supergroup(77, false, "Gold group")};
  const std::vector<ListedChat> chats = list();
  ASSERT_EQ(chats.size(), 1u);
  EXPECT_EQ(chats[0].upgraded_from, 4444);
  // Slot 1 watches basic group 4444, and the supergroup it became carries the mark through
  // upgraded_from. There is no username column because no chat has a username.
  EXPECT_EQ(format_chat_list(chats, {{4444, "", ""}}), "77  supergroup  slot 1  Gold group\n");
}

TEST(WatchHint, NamesALineForTheSettingsFileWithAChannelNotWatchedYet) {
  const std::string several =
      "'\nSeveral: CHANNELS='id=name;id=name', slot 1 first, each with its signal file CHANNEL_01.txt, CHANNEL_02.txt, ...\n";
  const std::string lead = "To watch a channel, put its id and a name for the console lines into signal-reader.env (or the "
                           "environment), for example:\n  CHANNELS='";
  // The apostrophe and the ';' in this title are taken out of the hint, which leaves "Traders
  // lounge daily".
  const ListedChat lounge{1500000001, ChatKind::supergroup, "Traders' lounge; daily", "", 0};
  const ListedChat vip{1385294675, ChatKind::channel, "Kestrave VIP", "kestrave_vip", 0};
  // The tab and the newline are dropped as control characters, and then the leading space is
  // trimmed, which leaves "Gold".
  const ListedChat gold{1600000002, ChatKind::channel, " \tGold\n", "", 0};
  // Nothing is left once the quotes are removed, so the hint falls back to the name "channel".
  const ListedChat quotes{1700000003, ChatKind::channel, "''", "", 0};
  struct Case {
    const char* name;
    std::vector<ListedChat> chats;
    Slots watched;
    std::string hint;
  };
  // In the first case lounge comes first, yet the unwatched channel vip is chosen. When every chat
  // is watched, the first chat is used.
  const Case cases[] = {
      {"a channel goes before a group", {lounge, vip}, {}, lead + "1385294675=Kestrave VIP" + several},
      {"one not watched yet", {vip, gold}, {{1385294675, "", ""}}, lead + "1600000002=Gold" + several},
      {"quotes, ';' and control characters taken out of the name", {lounge}, {}, lead + "1500000001=Traders lounge daily" + several},
      {"a name of nothing but quotes", {quotes}, {}, lead + "1700000003=channel" + several},
      {"all watched: the first", {vip}, {{1385294675, "", ""}}, lead + "1385294675=Kestrave VIP" + several},
      {"no chats: nothing", {}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(watch_hint(c.chats, c.watched), c.hint);
  }
}

TEST_F(ChatListTest, AnAccountWithoutGroupsListsNothing) {
  main = {private_chat(777, "Anna"), secret_chat(888, "Bob")};
  const std::vector<ListedChat> chats = list();
  EXPECT_TRUE(chats.empty());
  EXPECT_EQ(format_chat_list(chats), "");
  expect_only_reading_and_a_close();
}

TEST_F(ChatListTest, ASessionThatTheReaderHoldsIsSaidSo) {
  // The reader took the session after the look at its lock: TDLib refuses after about 10 s.
  td.on["getOption"] = [this](const json&) { td.update(FakeTdlib::authorization("authorizationStateWaitTdlibParameters")); };
  td.on["setTdlibParameters"] = [this](const json& request) {
    td.answer_error(request, 400,
                    "Can't lock file \"/home/trader/signals/Telegram/td.binlog\", because it is already in use; check for "
                    "another program instance running");
  };
  try {
    list();
    FAIL() << "listed although the session is held";
  } catch (const std::runtime_error& failure) {
    EXPECT_EQ(std::string(failure.what()), session_in_use_text(std::string(session_name), std::nullopt));
    EXPECT_NE(std::string(failure.what()).find("signal-reader"), std::string::npos);
  }
  // The failure comes during start, before any chat list is loaded.
  EXPECT_TRUE(td.requests("loadChats").empty());
}

TEST_F(ChatListTest, AFailedLookUpEndsTheListingNamingTheChat) {
  main = {supergroup(1385294675, true, "Kestrave VIP")};
  // getChat succeeds and the supergroup look-up fails. The message names the chat by its TDLib id,
  // followed by the error code and text.
  td.on["getSupergroup"] = [this](const json& request) { td.answer_error(request, 500, "Internal"); };
  try {
    list();
    FAIL() << "listed although a look-up failed";
  } catch (const std::runtime_error& failure) {
    EXPECT_NE(std::string(failure.what()).find("chat -1001385294675: 500 Internal"), std::string::npos) << failure.what();
  }
}

}  // namespace
