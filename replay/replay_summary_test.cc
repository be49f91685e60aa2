#include "replay/replay_summary.h"

#include <gtest/gtest.h>

TEST(ReplaySummary, CountsByCommandInRuleOrderAndNamesTheFailures) {
  ReplayTally tally;
  const HandlingOutcome outcomes[] = {
      {true, "/close EURUSD,1", ""},
      {false, "", ""},  // another chat
      {true, "", "no \"@\" in a direction line"},
      {true, "/open EURUSD,SELL,0,1.1,1.0,-1,-1,2", ""},
      {true, "/close GBPUSD,3", ""},
      {true, "", ""},
      {true, "", "no stop-loss value"},
  };
  std::int64_t id = 10;
  for (const HandlingOutcome& outcome : outcomes) {
    ++tally.read;
    count_handling(tally, id++, outcome);
  }
  EXPECT_EQ(replay_summary(tally, "result.json"),
            "Replay of result.json:\n"
            "  messages read:            7\n"
            "  handled as the channel's: 6\n"
            "  commands written:         3\n"
            "    /open:                  1\n"
            "    /close:                 2\n"
            "  failures:                 2\n"
            "    message ids: 12 16\n");
  EXPECT_EQ(replay_summary(ReplayTally{}, "stdin"),
            "Replay of stdin:\n"
            "  messages read:            0\n"
            "  handled as the channel's: 0\n"
            "  commands written:         0\n"
            "  failures:                 0\n");
}
