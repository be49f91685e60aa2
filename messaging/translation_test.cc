/*
 * Tests translate_message against one watched channel and one watched basic group whose upgrade
 * the slots already follow. Each row checks the text of plain posts, captions and captionless
 * media, the destination each record carries, and which replies get a fetch. A second test checks
 * is_scheduled on a message with and without a scheduling state. It also checks that
 * replied_message takes its destination from a chat table filled by apply_chat_update.
 */
#include "messaging/translation.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/fake_tdlib.h"

namespace {

using json = nlohmann::json;

// Each id is paired with the chat id of its chat. The messages are built by chat id, but slots are
// looked up by destination id, so each pair must stay in step.
constexpr std::int64_t channel_id = 1385294675;
constexpr std::int64_t channel_chat = -1001385294675;
constexpr std::int64_t group_id = 4242;
constexpr std::int64_t group_chat = -4242;
constexpr std::int64_t upgraded_id = 1500000001;
constexpr std::int64_t upgraded_chat = -1001500000001;

TEST(Translation, ATdlibMessageBecomesTheReadersRecordWithAFetchOnlyForRepliesThatCanBeMet) {
  // Slot 1 a channel, slot 2 a basic group that Telegram upgraded to a supergroup.
  SlotChats watched(Slots{{channel_id, "", ""}, {group_id, "", ""}});
  // Slot 2 now follows upgraded_id, so slot_of gives slot 2 for the supergroup's destination, and
  // translate_message rewrites that destination to the group's.
  watched.follow(2, upgraded_id);
  const Destination channel{PeerKind::peerChannel, channel_id};
  const Destination group{PeerKind::peerChat, group_id};
  const Destination upgraded{PeerKind::peerChannel, upgraded_id};
  const Destination user{PeerKind::peerUser, 777};
  // Sticker content with no caption at all: the row expects empty text, not a failure.
  const json sticker = {{"@type", "messageSticker"}, {"sticker", {{"@type", "sticker"}}}, {"is_premium", false}};
  struct Case {
    const char* name;
    json message;
    Destination where;
    std::string text;
    Destination destination;
    bool fetch;
  };
  const std::vector<Case> cases = {
      {"a post", FakeTdlib::message(channel_chat, 10, 1700000010, FakeTdlib::text("BUY EURUSD @ 1.1")), channel,
       "BUY EURUSD @ 1.1", channel, false},
      {"a media caption", FakeTdlib::message(channel_chat, 11, 1700000011, FakeTdlib::photo("XAUUSD SELL")), channel, "XAUUSD SELL",
       channel, false},
      {"media without caption", FakeTdlib::message(channel_chat, 12, 1700000012, sticker), channel, "", channel, false},
      {"a reply in the channel",
       FakeTdlib::message(channel_chat, 13, 1700000013, FakeTdlib::text("close"), FakeTdlib::reply_to(channel_chat, 10)), channel,
       "close", channel, true},
      {"a reply quoting another chat",
       FakeTdlib::message(channel_chat, 14, 1700000014, FakeTdlib::text("close"), FakeTdlib::reply_elsewhere(-1009999, 5)), channel,
       "close", channel, false},
      {"a reply quoting a chat not seen",
       FakeTdlib::message(channel_chat, 15, 1700000015, FakeTdlib::text("close"), FakeTdlib::reply_elsewhere(0, 5)), channel,
       "close", channel, false},
      {"a reply in a chat no slot watches",
       FakeTdlib::message(777, 16, 1700000016, FakeTdlib::text("close"), FakeTdlib::reply_to(777, 1)), user, "close", user, false},
      {"the upgraded supergroup speaks for its group",
       FakeTdlib::message(upgraded_chat, 17, 1700000017, FakeTdlib::text("SELL")), upgraded, "SELL", group, false},
      {"a reply there to a post made before the upgrade",
       FakeTdlib::message(upgraded_chat, 18, 1700000018, FakeTdlib::text("close"), FakeTdlib::reply_to(group_chat, 3)), upgraded,
       "close", group, true},
      {"a reply in the old group itself",
       FakeTdlib::message(group_chat, 19, 1700000019, FakeTdlib::text("close"), FakeTdlib::reply_to(group_chat, 3)), group, "close",
       group, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The slot is looked up the way the client looks it up, so the test exercises the translation
    // and not the slot matching.
    const Translated translated = translate_message(td_message(c.message), c.where, watched.slot_of(c.where));
    EXPECT_EQ(translated.message.text, c.text);
    EXPECT_EQ(translated.message.destination.kind, c.destination.kind);
    EXPECT_EQ(translated.message.destination.id, c.destination.id);
    EXPECT_EQ(translated.message.date, c.message["date"].get<std::int64_t>());
    EXPECT_EQ(translated.message.id, c.message["id"].get<std::int64_t>());
    const SlotChat* slot = watched.slot_of(c.where);
    // A chat no slot watches must leave slot at its default, which this check requires to be 0.
    EXPECT_EQ(translated.message.slot, slot != nullptr ? slot->number : 0) << "the slot the client found, handed over";
    ASSERT_EQ(translated.reply.has_value(), c.fetch);
    if (c.fetch) {
      // The fetch is keyed by the reply's own chat and id, not by the quoted post. In the upgrade
      // row the pair names the supergroup chat even though the reply quotes group_chat.
      EXPECT_EQ(translated.reply->first, c.message["chat_id"].get<std::int64_t>()) << "asked in the reply's own chat";
      EXPECT_EQ(translated.reply->second, c.message["id"].get<std::int64_t>()) << "by the reply's own id";
    }
    EXPECT_FALSE(translated.message.fetch_replied) << "the client adds the fetch";
  }
}

TEST(Translation, ScheduledPostsAndRepliedToMessages) {
  // This message has date 0 and no scheduling state; it counts as scheduled only once the field is
  // added below.
  json scheduled = FakeTdlib::message(channel_chat, 20, 0, FakeTdlib::text("EURUSD BUY @ 1.1"));
  EXPECT_FALSE(is_scheduled(scheduled));
  scheduled["scheduling_state"] = {{"@type", "messageSchedulingStateSendAtDate"}, {"send_date", 1700003600}, {"repeat_period", 0}};
  EXPECT_TRUE(is_scheduled(scheduled));

  ChatTable table;
  // The chat must be in the table first, or replied_message would leave the destination at its
  // default.
  ASSERT_TRUE(apply_chat_update(table, FakeTdlib::new_chat(channel_chat, FakeTdlib::channel_type(channel_id), "Kestrave VIP")));
  const IncomingMessage post = replied_message(FakeTdlib::message(channel_chat, 9, 1699999999, FakeTdlib::photo("POST")), table);
  EXPECT_EQ(post.text, "POST");
  EXPECT_EQ(post.date, 1699999999);
  EXPECT_EQ(post.id, 9);
  EXPECT_EQ(post.destination.kind, PeerKind::peerChannel);
  EXPECT_EQ(post.destination.id, channel_id);
}

}  // namespace
