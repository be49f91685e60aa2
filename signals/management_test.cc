/*
 * Checks which management rules fire on sample replies and the command line each Global_ function
 * builds.
 */
#include "signals/management.h"

#include <gtest/gtest.h>

#include "signals/unicode.h"

namespace {

// One reply and the rules expected to fire on it.
struct RuleCase {
  const char* reply;
  std::vector<const ReaderRule*> fired;
};

// Tests the rules in one fixed order, so each expected list must name its rules in that same
// order.
std::vector<const ReaderRule*> fired_by(std::string_view reply) {
  std::vector<const ReaderRule*> fired;
  for (const ReaderRule* rule : {&close_rule, &half_close_rule, &half_close_be_rule, &partial_close_rule,
                                 &partial_close_be_rule, &breakeven_rule, &delete_rule})
    if (rule->condition(upper_case(reply))) fired.push_back(rule);
  return fired;
}

}  // namespace

// An empty expected list means no rule may fire; "ignore, close it" fires none because IGNORE
// vetoes the close rule.
TEST(ManagementRules, WhichRulesHold) {
  const RuleCase cases[] = {
      {"take profit hit", {&close_rule}},
      {"close now", {&close_rule}},
      {"close half now", {&half_close_rule}},
      {"take half", {&half_close_rule}},
      {"close half and move SL to entry", {&half_close_be_rule}},
      {"break even, half out", {&half_close_be_rule}},
      {"close half of seven lots", {&half_close_be_rule}},  // SEVEN holds EVEN
      {"close partial", {&partial_close_rule}},
      {"take part profit, move sl to break even", {&partial_close_be_rule}},
      {"move SL to entry", {&breakeven_rule}},
      {"set stop loss at break even", {&breakeven_rule}},
      {"put sl at entry", {&breakeven_rule}},
      {"move sl to entry and close", {&close_rule}},
      {"close or cancel the order", {&close_rule, &delete_rule}},
      {"delete", {&delete_rule}},
      {"ignore, close it", {}},
      {"ignore half close, cancel", {&delete_rule}},
      {"move stop loss to 1.05", {}},
      {"hello", {}},
  };
  // Compares whole lists, so an extra or a missing rule fails the case.
  for (const auto& c : cases) EXPECT_EQ(fired_by(c.reply), c.fired) << c.reply;
}

TEST(ManagementCommands, SymbolFromThePostAndTheTradeId) {
  // The reply names EURUSD, but every expected line carries GBPUSD from the post.
  const std::string combined = "GBPUSD | BUY @ 1.25\nREPLY:\nCLOSE EURUSD";
  EXPECT_EQ(Global_Close(combined, "1700000000"), "/close GBPUSD,1700000000");
  EXPECT_EQ(Global_CloseHalf(combined, "1"), "/closehalf GBPUSD,1");
  EXPECT_EQ(Global_CloseHalfBe(combined, "1"), "/closehalfbe GBPUSD,1");
  EXPECT_EQ(Global_ClosePartial(combined, "1"), "/closepartial GBPUSD,1");
  EXPECT_EQ(Global_ClosePartialBe(combined, "1"), "/closepartialbe GBPUSD,1");
  EXPECT_EQ(Global_Breakeven(combined, "1"), "/breakeven GBPUSD,1");
  EXPECT_EQ(Global_Delete(combined, "1"), "/delete GBPUSD,1");
  // Without a symbol in the post, the expected line keeps an empty symbol field before the comma.
  EXPECT_EQ(Global_Close("NO SYMBOL\nREPLY:\nCLOSE", "5"), "/close ,5");
  // a "REPLY:" of the post's own ends its main part early
  EXPECT_EQ(Global_Close("NEWS REPLY: EURUSD\nREPLY:\nCLOSE", "5"), "/close ,5");
}
