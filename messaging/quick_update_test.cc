// The quick way through a new message's update against a full parse: the client must read the
// same from both, on TDLib's own shapes, on shapes where the two libraries could part, and on
// damaged copies.
#include "messaging/quick_update.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/update_reading.h"

namespace {

using update_reading::both_ways;

// A channel post as TDLib 1.8.67 writes it; `message_tail` ends the message object.
std::string post(const std::string& text, const std::string& reply_to = "null", const std::string& chat = "-1001385294675",
                 const std::string& message_tail = "") {
  return R"({"@type":"updateNewMessage","message":{"@type":"message","id":1048576,)"
         R"("sender_id":{"@type":"messageSenderChat","chat_id":)" + chat + R"(},"chat_id":)" + chat + R"(,)"
         R"("sending_state":null,"scheduling_state":null,"is_outgoing":false,"is_pinned":false,"can_be_saved":true,)"
         R"("is_channel_post":true,"date":1700000001,"edit_date":0,"forward_info":null,)"
         R"("interaction_info":{"@type":"messageInteractionInfo","view_count":1,"forward_count":0,"reply_info":null,"reactions":null},)"
         R"("unread_reactions":[],"reply_to":)" + reply_to + R"(,"self_destruct_in":0.0,"auto_delete_in":0.0,)"
         R"("author_signature":"Signals Desk","media_album_id":"0","content":{"@type":"messageText","text":{"@type":"formattedText",)"
         R"("text":")" + text + R"(","entities":[{"@type":"textEntity","offset":0,"length":6,"type":{"@type":"textEntityTypeBold"}}]},)"
         R"("link_preview":null,"link_preview_options":null},"reply_markup":null)" + message_tail + R"(},"@client_id":1})";
}

std::string with_content(const std::string& chat, const std::string& content, const std::string& extra = "") {
  return R"({"@type":"updateNewMessage","message":{"@type":"message","id":7,"chat_id":)" + chat +
         R"(,"date":1700000002,"scheduling_state":null,"reply_to":null,"content":)" + content + extra + R"(},"@client_id":1})";
}

const std::string reply_here = R"({"@type":"messageReplyToMessage","chat_id":-1001385294675,"message_id":5,"quote":null,"checklist_task_id":0,"origin":null,"origin_send_date":0,"content":null})";

void expect_same(const std::string& raw) {
  const update_reading::BothWays read = both_ways(raw);
  EXPECT_EQ(read.quick, read.full) << raw.substr(0, 400);
}

}  // namespace

TEST(QuickUpdate, TdlibsOwnShapesGoTheQuickWayAndReadAsInFull) {
  const std::vector<std::string> shapes = {
      post("🔥 EURUSD | SELL LIMIT @ 1.0900\\nSL 1.0950\\nTP1 1.0850"),
      post("close half", reply_here),
      post("see there", R"({"@type":"messageReplyToMessage","chat_id":-1009999,"message_id":5})"),
      post("from a story", R"({"@type":"messageReplyToStory","story_poster_chat_id":-1001385294675,"story_id":3})"),
      post("in a group", "null", "-4242"),
      post("elsewhere", "null", "777"),
      post("later", "null", "-1001385294675", R"(,"scheduling_state":{"@type":"messageSchedulingStateSendAtDate","send_date":1800000000})"),
      post("escapes \\\" \\\\ \\u00e9 \\ud83d\\udd25 \\t end"),
      with_content("-1001385294675", R"({"@type":"messagePhoto","photo":{"@type":"photo","has_stickers":false,"minithumbnail":null,)"
                                      R"("sizes":[{"@type":"photoSize","type":"m","photo":{"@type":"file","id":1,"size":9000,"expected_size":9000}}]},)"
                                      R"("caption":{"@type":"formattedText","text":"XAUUSD BUY","entities":[]},"show_caption_above_media":false,"has_spoiler":false})"),
      with_content("-4242", R"({"@type":"messageChatUpgradeTo","supergroup_id":1500000001})"),
      with_content("-1001500000001", R"({"@type":"messageChatUpgradeFrom","title":"Group","basic_group_id":4242})"),
      with_content("-1001385294675", R"({"@type":"messageSticker","sticker":{"@type":"sticker","id":"5"},"is_premium":false})"),
  };
  for (const std::string& raw : shapes) {
    const update_reading::BothWays read = both_ways(raw);
    EXPECT_TRUE(read.went_quick) << raw;
    EXPECT_EQ(read.quick, read.full) << raw;
  }
}

TEST(QuickUpdate, ShapesWhereTheLibrariesCouldPartReadAsInFull) {
  const std::string channel = "-1001385294675";
  const std::vector<std::string> shapes = {
      // keys given twice: the last counts
      with_content(channel, R"({"@type":"messageText","text":{"@type":"formattedText","text":"first","text":"second"}})"),
      with_content(channel, R"({"@type":"messageText","text":{"text":"BUY"}})", R"(,"content":{"@type":"messageText","text":{"text":"SELL"}})"),
      with_content(channel, R"({"@type":"messageText","text":{"text":"x"}})", R"(,"id":8,"chat_id":-4242,"date":3)"),
      with_content(channel, R"({"@type":"messageText","text":{"text":"x"}})", R"(,"scheduling_state":{"@type":"a"},"scheduling_state":null)"),
      post("x", R"({"@type":"messageReplyToMessage","chat_id":-1009,"chat_id":-1001385294675,"message_id":5})"),
      R"({"@type":"updateNewMessage","message":{"id":1,"chat_id":-1001385294675,"date":2},"message":"gone","@client_id":1})",
      R"({"@type":"updateNewMessage","message":{"id":1},"@type":"updateDeleteMessages","@client_id":1})",
      R"({"@type":"updateNewMessage","message":{"id":1},"@client_id":1,"@client_id":2})",
      R"({"@type":"updateNewMessage","message":{"id":1},"@extra":5,"@client_id":1})",
      // numbers of every kind where integers are read
      with_content(channel, R"({"@type":"messageText","text":{"text":"x"}})", R"(,"id":1.0,"date":-0)"),
      with_content(channel, R"({"@type":"messageText","text":{"text":"x"}})", R"(,"id":18446744073709551615,"date":-9223372036854775808)"),
      with_content(channel, R"({"@type":"messageText","text":{"text":"x"}})", R"(,"id":18446744073709551616,"date":1e400)"),
      with_content(channel, R"({"@type":"messageText","text":{"text":"x"}})", R"(,"id":"12","date":true)"),
      with_content("-4242", R"({"@type":"messageChatUpgradeTo","supergroup_id":-0.0})"),
      with_content("-4242", R"({"@type":"messageChatUpgradeTo","supergroup_id":1.5e9})"),
      // values of another kind where objects are read
      R"({"@type":"updateNewMessage","message":"text","@client_id":1})",
      R"({"@type":"updateNewMessage","message":[1,2],"@client_id":1})",
      R"({"@type":"updateNewMessage","message":null,"@client_id":1})",
      R"({"@type":"updateNewMessage","@client_id":1})",
      with_content(channel, R"("messageText")"),
      with_content(channel, R"({"@type":"messageText","text":"plain"})"),
      with_content(channel, R"({"@type":"messagePhoto","caption":["a"]})"),
      with_content(channel, R"({"@type":"messageText","text":{"text":"x"}})", R"(,"reply_to":{"@type":"messageReplyToMessage","chat_id":"x"})"),
      // what a pass over the text must check as a parser does: escapes, surrogates, UTF-8, numbers
      // and whitespace where nothing is read, and a key written with escapes
      with_content(channel, R"({"\u0040type":"messageText","te\u0078t":{"text":"esc\u0000aped"}})"),
      post("a lone \\udc00 half"),
      post("a high \\ud83d without its low half"),
      post("a high \\ud83d\\u0041 before no low half"),
      post("an escape \\x of no kind"),
      post("overlong \xc0\xaf slash"),
      post("a surrogate \xed\xa0\x80 in UTF-8"),
      post("beyond \xf4\x90\x80\x80 U+10FFFF"),
      post("cut \xe2\x82 short"),
      with_content(channel, R"({"@type":"messageText","text":{"text":"x"}})", R"(,"views":01)"),
      with_content(channel, R"({"@type":"messageText","text":{"text":"x"}})", R"(,"views":1.)"),
      with_content(channel, R"({"@type":"messageText","text":{"text":"x"}})", R"(,"views":-)"),
      with_content(channel, R"({"@type":"messageText","text":{"text":"x"}})", R"(,"views":2e)"),
      with_content(channel, R"({"@type":"messageText","text":{"text":"x"}})", R"(,"views":1e309,"id":5)"),
      with_content(channel, R"({"@type":"messageText","text":{"text":"x"}})", R"(,"views":1e-400,"id":5)"),
      with_content(channel, R"({"@type":"messageText","text":{"text":"x"}})", R"(,"views":)" + std::string(400, '9') + R"(,"id":5)"),
      with_content(channel, R"({"@type":"messageText","text":{"text":"x"}})", R"(,"views":)" + std::string(300, '9') + R"(,"id":5)"),
      with_content(channel, R"({"@type":"messageText","text":{"text":"x"}})", R"(,"flags":[tru,false])"),
      with_content(channel, R"({"@type":"messageText","text":{"text":"x"}})", R"(,"flags":[true,false,null,{},[],""])"),
      std::string(R"({"@type":"updateNewMessage", "message" : { "id" : 3 ,"chat_id":-1001385294675,)") +
          "\t\r\n" + R"("content":{"@type":"messageText","text":{"text":"spaced"}} } , "@client_id" : 1 } )",
      // text that is not JSON, or not all of it
      post("broken \xff byte"),
      post("a control \x01 character"),
      post("x") + " trailing",
      post("x").substr(0, 300),
      post("x") + std::string(1, '\0') + "after the end",
      std::string(R"({"@type":"updateNewMessage",)") + std::string(70000, ' ') + R"("message":{"id":1},"@client_id":1})",
      std::string(R"({"@type":"updateNewMessage","message":{"content":)") + std::string(2000, '[') + std::string(2000, ']') + "}}",
  };
  for (const std::string& raw : shapes) expect_same(raw);
}

TEST(QuickUpdate, AStopAtEveryPlaceOfAWordReadsAsInFull) {
  // The pass over a string takes eight bytes at a time and finds the first byte that ends the
  // plain run by its bit: each kind of stop (and bytes that are none, or that a borrow could mark
  // after a stop) at every place of a word, in a value and in a key. Those that keep the text
  // JSON must go the quick way; the others must be refused as a parser refuses them.
  const std::vector<std::string> kept = {"", "\\n", "\\u00e9", "\\\"", "\xc3\xa9", "\x7f", " ", "\xf0\x9f\x94\xa5!"};
  const std::vector<std::string> broken = {"\x1f!", "\x01", "\xff", "\x1f\x1f", "a\"c"};
  const std::string channel = "-1001385294675";
  for (const auto* stops : {&kept, &broken}) {
    for (const std::string& stop : *stops) {
      for (std::size_t place = 0; place <= 17; ++place) {
        const std::string plain(place, 'k');
        for (const std::string& raw :
             {post(plain + stop + "tail"),
              with_content(channel, R"({"@type":"messageText","text":{"text":"x"}})", ",\"" + plain + stop + "\":1"),
              with_content(channel, R"({"@type":"messageText","text":{")" + plain + stop + R"(":"x","text":"y"}})")}) {
          const update_reading::BothWays read = both_ways(raw);
          EXPECT_EQ(read.went_quick, stops == &kept) << raw;
          EXPECT_EQ(read.quick, read.full) << raw;
        }
      }
    }
  }
}

TEST(QuickUpdate, DamagedCopiesReadAsInFull) {
  // A few bytes changed, taken away or put in: most copies break, and the client must make of
  // each what a full parse makes of it.
  static const char inserts[] = {'"', '\\', ',', ':', '{', '}', '[', ']', '0', '-', '.', 'e', ' ', '1', '\x80', '\xC3', 'u', 'n'};
  const std::vector<std::string> originals = {
      post("EURUSD | BUY @ 1.1", reply_here),
      with_content("-4242", R"({"@type":"messageChatUpgradeTo","supergroup_id":1500000001})"),
  };
  std::mt19937 random(17);
  for (const std::string& original : originals) {
    for (int n = 0; n < 3000; ++n) {
      std::string copy = original;
      for (int edits = 1 + n % 3; edits > 0; --edits) {
        // The start stays mostly whole, or hardly a copy would go the quick way.
        const std::size_t at = std::uniform_int_distribution<std::size_t>(n % 10 == 0 ? 0 : 28, copy.size() - 1)(random);
        const char c = inserts[std::uniform_int_distribution<std::size_t>(0, std::size(inserts) - 1)(random)];
        switch (random() % 3) {
          case 0: copy[at] = c; break;
          case 1: copy.erase(at, 1); break;
          default: copy.insert(at, 1, c); break;
        }
      }
      const update_reading::BothWays read = both_ways(copy);
      EXPECT_EQ(read.quick, read.full) << copy;
    }
  }
}
