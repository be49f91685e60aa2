#include "signals/update.h"

#include <gtest/gtest.h>

#include <string>

#include "signals/unicode.h"

namespace {

constexpr const char* post = "gbpusd | buy @ 1.25\nsl 1.20\ntp 1.30";

// The combined text that the intake builds for a reply to `replied`.
std::string combined(std::string_view replied, std::string_view reply) {
  return upper_case(replied) + "\nREPLY:\n" + upper_case(reply);
}

// The line, or "fails: " and the failure's message, so that one row's failure spoils no other.
std::string outcome(std::string_view text) {
  try {
    return Global_Update(text, "1700000000");
  } catch (const ParseError& failure) {
    return std::string("fails: ") + failure.what();
  }
}

// A row gives either the written line or a fragment of the failure's message.
struct UpdateCase {
  const char* replied;
  const char* reply;
  const char* line;
  const char* failure;
};

}  // namespace

TEST(GlobalUpdate, ReadsKindAndLevelsOfTheReply) {
  const UpdateCase cases[] = {
      {post, "move sl to 1.10", "/update GBPUSD,SL,1.10,1700000000", nullptr},
      {post, "set tp 1.25", "/update GBPUSD,TP,1.25,1700000000", nullptr},
      {post, "set new levels\nsl 1.05\ntp 1.25", "/update GBPUSD,SLTP,1.05,1.25,1700000000", nullptr},
      {post, "move sl to 1.05 then 1.04", "/update GBPUSD,SL,1.04,1700000000", nullptr},
      {post, "move eurusd sl to 1.05", "/update GBPUSD,SL,1.05,1700000000", nullptr},
      {"no instrument here", "move sl to 1.05", "/update ,SL,1.05,1700000000", nullptr},
      // a line naming both levels: each number belongs to the keyword written last before it
      {post, "move sl to 1.05 and tp to 1.25", "/update GBPUSD,SLTP,1.05,1.25,1700000000", nullptr},
      {post, "sl 1.05 tp 1.25", "/update GBPUSD,SLTP,1.05,1.25,1700000000", nullptr},
      {post, "tp 1.25 sl 1.05", "/update GBPUSD,SLTP,1.05,1.25,1700000000", nullptr},
      {post, "sl:1.05 tp:1.25", "/update GBPUSD,SLTP,1.05,1.25,1700000000", nullptr},
      {post, "set 1.05 as sl and tp", "/update GBPUSD,SLTP,1.05,1.05,1700000000", nullptr},
      {post, "set sl 1.05\nsl 1.04 tp 1.30", "/update GBPUSD,SLTP,1.04,1.30,1700000000", nullptr},
      {post, "set sl and tp 1.05", nullptr, "stop-loss"},
      // target labels are no levels
      {post, "move tp2 to 1.30", "/update GBPUSD,TP,1.30,1700000000", nullptr},
      {post, "set tp2:1.3", "/update GBPUSD,TP,1.3,1700000000", nullptr},
      {post, "move tp2", nullptr, "take-profit"},
      // remarks in parentheses are not read
      {post, "move sl to 1.05 (tp unchanged)", "/update GBPUSD,SL,1.05,1700000000", nullptr},
      {post, "set tp at 1.2750 (50 pips)", "/update GBPUSD,TP,1.2750,1700000000", nullptr},
      {post, "move sl to 1.05\ntp unchanged", nullptr, "take-profit"},
      {post, "set sl", nullptr, "stop-loss"},
      {post, "remove tp", nullptr, "take-profit"},
      {post, "take partial profit, move sl to 1.05", "/update GBPUSD,SL,1.05,1700000000", nullptr},
      // digits of other scripts are digits; the keyword test finds the first of them
      {post, "set sl \u0661.\u0660\u0665", "/update GBPUSD,SL,\u0661.\u0660\u0665,1700000000", nullptr},
      {post, "sl \u0661.\u0660\u0665 tp:\u0661.\u0662\u0665",
       "/update GBPUSD,SLTP,\u0661.\u0660\u0665,\u0661.\u0662\u0665,1700000000", nullptr},
      {post, "sl 1.05 \u2192tp1.25", "/update GBPUSD,SLTP,1.05,1.25,1700000000", nullptr},
      // "REPLY:" of the post's or the reply's own ends the reply part
      {"gbpusd | buy @ 1.25\nreply: set sl 1.20", "move tp to 1.30", "/update GBPUSD,SL,1.20,1700000000", nullptr},
      {"gbpusd | buy @ 1.25\nreply: noted", "move tp to 1.30", nullptr, "neither"},
      {post, "reply: move sl to 1.05", nullptr, "neither"},
      {post, "move sl to 1.05 reply: tp 1.30", "/update GBPUSD,SL,1.05,1700000000", nullptr},
  };
  for (const auto& c : cases) {
    const std::string got = outcome(combined(c.replied, c.reply));
    if (c.line)
      EXPECT_EQ(got, c.line) << c.reply;
    else
      EXPECT_TRUE(got.starts_with("fails: ") && got.find(c.failure) != std::string::npos) << c.reply << ": " << got;
  }
}

TEST(UpdateRule, HoldsForAVerbAndALevelWithoutExclusions) {
  const struct {
    const char* reply;
    bool holds;
  } cases[] = {
      {"move sl to 1.10", true},
      {"shift tp 1.30", true},
      {"remove tp", true},  // MOVE inside REMOVE
      {"take partial profit, move sl to 1.05", true},
      {"move sl to entry", false},
      {"tp hit, set sl 1.05", false},
      {"set sl, target reached", false},
      {"set sl to break even", false},
      {"close and set sl 1.00", false},
      {"move take profit to 1.25", false},
      {"move stop loss to 1.05", false},
      {"sl 1.05", false},
  };
  for (const auto& c : cases) EXPECT_EQ(update_rule.condition(upper_case(c.reply)), c.holds) << c.reply;
  EXPECT_EQ(update_rule.console_text, "Received trade update from: ");
}
