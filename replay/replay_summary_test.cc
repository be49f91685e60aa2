/*
 * Tests the summary text and the notes against literal expected strings. Tallies are built the way
 * a replay builds them, by calling count_read and then count_handling for each message. The
 * date-range lines are compared through local_time_stamp, so they hold in any time zone. Default
 * slots come from settings (idChannel1, nameChannel1); the last test builds two slots of its own
 * to check per-slot counts and the wording for several channels.
 */
#include "replay/replay_summary.h"

#include <gtest/gtest.h>

#include "platform/local_time.h"
#include "replay/telegram_export.h"
#include "settings.h"

TEST(ReplaySummary, CountsByCommandInRuleOrderAndNamesTheFailures) {
  ReplayTally tally;
  // Each outcome lists, in order, whether the message was watched, the line written and the
  // failure; the second entry is unwatched.
  const HandlingOutcome outcomes[] = {
      {true, "/close EURUSD,1", ""},
      {false, "", ""},  // another chat
      {true, "", "no \"@\" in a direction line"},
      {true, "/open EURUSD,SELL,0,1.1,1.0,-1,-1,2", ""},
      {true, "/close GBPUSD,3", ""},
      {true, "", ""},
      {true, "", "no stop-loss value"},
  };
  // Ids run from 10 to 16, each dated 1700000000 + 60 × id, so the range is 1700000600 to
  // 1700000960. The failures are the third and seventh outcomes, ids 12 and 16.
  std::int64_t id = 10;
  for (const HandlingOutcome& outcome : outcomes) {
    count_read(tally, 1700000000 + 60 * id);
    count_handling(tally, id++, outcome);
  }
  // Six of the seven messages are watched. /open is listed before /close even though the tally
  // holds "/close" first, because the command list follows rule order.
  EXPECT_EQ(replay_summary(tally, "result.json"),
            "Replay of result.json:\n"
            "  messages read:            7\n"
            "  date range:               " + local_time_stamp(1700000600) + " to " + local_time_stamp(1700000960) + "\n"
            "  handled as the channel's: 6\n"
            "  commands written:         3\n"
            "    /open:                  1\n"
            "    /close:                 2\n"
            "  failures:                 2\n"
            "    message ids: 12 16\n");
  // An empty tally prints no date line and no per-command lines, only zeros.
  EXPECT_EQ(replay_summary(ReplayTally{}, "stdin"),
            "Replay of stdin:\n"
            "  messages read:            0\n"
            "  handled as the channel's: 0\n"
            "  commands written:         0\n"
            "  failures:                 0\n");
}

TEST(ReplaySummary, ShowsTheFirstTwentyFailuresAndHowManyMore) {
  ReplayTally tally;
  // Each message fails, which puts the total far past the 20 ids the summary shows.
  for (std::int64_t id = 1; id <= 16850; ++id) {
    count_read(tally, id);
    count_handling(tally, id, {true, "", "failed"});
  }
  const std::string summary = replay_summary(tally, "result.json");
  EXPECT_TRUE(summary.ends_with("  failures:                 16850\n"
                                "    message ids: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 and 16830 more\n"))
      << summary;
  // With exactly 20 failures, all of them are shown and no "and N more" is added.
  tally.failed.resize(20);
  EXPECT_TRUE(replay_summary(tally, "result.json").ends_with(" 19 20\n"));
}

TEST(ReplaySummary, WarnsOfAnExportOfAnotherChat) {
  const std::string watched = "the watched channel \"" + std::string(nameChannel1) + "\" (id " + std::to_string(idChannel1) + ")";
  struct Case {
    std::string type, name;
    std::optional<std::int64_t> id;
    std::string note;
  };
  // A match by id gives no note whether the type is a channel, a supergroup or a group. A type
  // outside those, such as personal_chat or bot_chat, is warned about even without a name or an
  // id. A supergroup with another id is warned about as "not of" the watched channel.
  const Case cases[] = {
      {"public_channel", "Kestrave VIP", idChannel1, ""},
      {"private_supergroup", "", idChannel1, ""},
      {"private_group", "Old group", idChannel1, ""},
      // an export from before 2021, which wrote a channel's id with 2^33 added
      {"public_channel", "Kestrave VIP", (std::int64_t{1} << 33) + idChannel1, ""},
      {"", "", {}, ""},  // nothing said, nothing claimed
      {"personal_chat", "Alice", 5550001,
       "result.json is the export of \"Alice\" (personal_chat, id 5550001), which is no channel or group; its messages "
       "are replayed as those of " + watched},
      {"bot_chat", "", {}, "result.json is the export of a chat (bot_chat), which is no channel or group; its messages are replayed as those of " + watched},
      {"public_supergroup", "Kestrave VIP Chat", idChannel1 + 1,
       "result.json is the export of \"Kestrave VIP Chat\" (public_supergroup, id " + std::to_string(idChannel1 + 1) + "), not of " +
           watched + "; its messages are replayed as the channel's"},
  };
  for (const Case& c : cases) {
    RecordingFacts facts;
    facts.chat_known = true;
    facts.chat_type = c.type;
    facts.chat_name = c.name;
    facts.chat_id = c.id;
    EXPECT_EQ(chat_note(facts, "result.json"), c.note) << c.type << " " << c.name;
  }
  // Default facts have chat_known false, so the note is "" whatever else they say.
  EXPECT_EQ(chat_note(RecordingFacts{}, "stdin"), "");  // JSON lines name each message's chat
}

TEST(ReplaySummary, SaysWhenThereWereNoMessages) {
  ReplayTally none;
  RecordingFacts empty;
  empty.empty = true;
  EXPECT_EQ(no_messages_note(none, empty, "result.json"), "result.json holds no messages: it is empty (was the export, or its copy, finished?)");
  RecordingFacts service;
  service.service_entries = 2;
  EXPECT_EQ(no_messages_note(none, service, "result.json"),
            "result.json holds no messages, only 2 service entries (channel created, message pinned, ...)");
  EXPECT_EQ(no_messages_note(none, RecordingFacts{}, "result.json"), "result.json holds no messages");
  ReplayTally one;
  count_read(one, 5);
  // Once one message is read the note is "", even when the facts say the recording is empty.
  EXPECT_EQ(no_messages_note(one, empty, "result.json"), "");
}

// Several channels: the summary counts each slot's commands (each went to its own file), and
// an export of another chat is replayed as slot 1's, naming every slot's channel.
TEST(ReplaySummary, WithSeveralChannelsCountsEachSlotAndNamesEveryChannel) {
  const Slots channels = {{1111, "Kestrave VIP", "CHANNEL_01.txt"}, {2222, "Gold Room", "CHANNEL_02.txt"}};
  ReplayTally tally;
  // The fourth field is the slot. The unwatched outcome has slot 0, so it is counted in no slot
  // and in no command total.
  const HandlingOutcome outcomes[] = {
      {true, "/open EURUSD,BUY,0,0,0,-1,-1,1", "", 1},
      {true, "/open XAUUSD,SELL,0,0,0,-1,-1,2", "", 2},
      {false, "", "", 0},
      {true, "/close XAUUSD,2", "", 2},
  };
  std::int64_t id = 1;
  for (const HandlingOutcome& outcome : outcomes) {
    count_read(tally, 1700000000);
    count_handling(tally, id++, outcome);
  }
  EXPECT_EQ(replay_summary(tally, "x.jsonl", channels),
            "Replay of x.jsonl:\n"
            "  messages read:            4\n"
            "  date range:               " + local_time_stamp(1700000000) + " to " + local_time_stamp(1700000000) + "\n"
            "  handled as the channel's: 3\n"
            "  commands written:         3\n"
            "    /open:                  2\n"
            "    /close:                 1\n"
            "  slot 1 (CHANNEL_01.txt):  1\n"
            "    /open:                  1\n"
            "  slot 2 (CHANNEL_02.txt):  2\n"
            "    /open:                  1\n"
            "    /close:                 1\n"
            "  failures:                 0\n");

  RecordingFacts facts;
  facts.chat_known = true;
  facts.chat_type = "public_channel";
  facts.chat_name = "Other";
  facts.chat_id = 3333;
  EXPECT_EQ(chat_note(facts, "result.json", channels),
            "result.json is the export of \"Other\" (public_channel, id 3333), not of a watched channel; its messages are "
            "replayed as those of slot 1, \"Kestrave VIP\" (id 1111) (the watched channels: slot 1 \"Kestrave VIP\" (id 1111), "
            "slot 2 \"Gold Room\" (id 2222))");
  // Both forms of slot 2's id must match slot 2 and give no note.
  for (const std::int64_t gold : {std::int64_t{2222}, (std::int64_t{1} << 33) + 2222}) {
    facts.chat_id = gold;
    EXPECT_EQ(chat_note(facts, "result.json", channels), "") << "slot 2's export, in either form of its id";
    EXPECT_EQ(channels.slot_of_export_chat(gold)->number, 2u) << "slot 2";
  }
  // An id that belongs to no slot gives nullptr, and chat_note then warns.
  EXPECT_EQ(channels.slot_of_export_chat(3333), nullptr);
}
