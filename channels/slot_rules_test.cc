/*
 * Table-driven tests of broker naming, the allow and block lists, ignored words and the summary of
 * what is in force. Each case refers to a rule set built earlier in the same test.
 */
#include "channels/slot_rules.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The keys only need to be non-empty to switch a rule on; their text shows only in messages and
// the summary.
SlotRules mapped() {
  SlotRules rules;
  rules.symbol_map = {{"XAUUSD", "GOLD"}, {"US30", "DJ30.cash"}};
  rules.symbol_map_key = "SYMBOL_MAP";
  rules.suffix = "m";
  rules.suffix_key = "SYMBOL_SUFFIX_2";
  return rules;
}

TEST(SlotRules, TheBrokersNameIsTheMapsElseThePrefixAndSuffixAroundTheSymbol) {
  SlotRules both = mapped();
  both.prefix = "i.";
  both.prefix_key = "SYMBOL_PREFIX";
  // Cases hold references, so the rule sets must be declared before the case array and live as
  // long as it does.
  struct Case {
    const SlotRules& rules;
    const char* symbol;
    const char* named;
  };
  const SlotRules none;
  // Traces: "xauusd" upper-cases to XAUUSD, which is in the map, giving GOLD. EURUSD is not
  // mapped, giving "i." + EURUSD + "m". "EUR,USD" is not checked, only wrapped.
  const Case cases[] = {
      {none, "XAUUSD", "XAUUSD"},
      {both, "XAUUSD", "GOLD"},
      {both, "xauusd", "GOLD"},  // the map's keys in any case
      {both, "US30", "DJ30.cash"},  // its names as written, lower case kept
      {both, "EURUSD", "i.EURUSDm"},
      {both, "", ""},  // an empty symbol stays empty
      {both, "EUR,USD", "i.EUR,USDm"},
  };
  // Streaming the symbol labels the failing case.
  for (const Case& c : cases) EXPECT_EQ(broker_symbol(c.rules, c.symbol), c.named) << c.symbol;
}

TEST(SlotRules, TheListsKeepOutAnOpenOfASymbolNotAllowedOrBlocked) {
  SlotRules only;
  only.allowed = {"EURUSD", "XAUUSD"};
  only.allowed_key = "SYMBOLS_ALLOWED";
  SlotRules not_these;
  not_these.blocked = {"US30", "BTCUSD"};
  not_these.blocked_key = "SYMBOLS_BLOCKED_3";
  struct Case {
    const SlotRules& rules;
    const char* symbol;
    const char* why;  // "" for written
    const char* by;
  };
  const SlotRules none;
  // The last case passes because a blocked list can never list the empty symbol, while only's
  // empty-symbol case is kept out for the same reason.
  const Case cases[] = {
      {none, "US30", "", ""},
      {only, "EURUSD", "", ""},
      {only, "eurusd", "", ""},
      {only, "US30", "US30 is not among SYMBOLS_ALLOWED", "SYMBOLS_ALLOWED"},
      {only, "", "the empty symbol is not among SYMBOLS_ALLOWED", "SYMBOLS_ALLOWED"},
      {not_these, "US30", "US30 is kept out by SYMBOLS_BLOCKED_3", "SYMBOLS_BLOCKED_3"},
      {not_these, "btcusd", "btcusd is kept out by SYMBOLS_BLOCKED_3", "SYMBOLS_BLOCKED_3"},
      {not_these, "EURUSD", "", ""},
      {not_these, "", "", ""},
  };
  for (const Case& c : cases) {
    // `by` is fresh for each case; an expected "" shows that kept_out leaves it untouched when the
    // symbol is written.
    std::string by;
    const std::optional<std::string> why = kept_out(c.rules, c.symbol, by);
    EXPECT_EQ(why.value_or(""), c.why) << c.symbol;
    EXPECT_EQ(by, c.by) << c.symbol;
  }
}

TEST(SlotRules, AnIgnoredWordIsFoundAnywhereInTheUpperCasedText) {
  SlotRules rules;
  rules.ignore_words = {"WEEKLY RECAP", "REPORT", "STRASSE"};
  rules.ignore_words_key = "IGNORE_WORDS";
  EXPECT_EQ(ignored_word(rules, "WEEKLY RECAP: EURUSD BUY @ 1.0800 WAS +40 PIPS").value_or(""), "WEEKLY RECAP");
  // REPORT matches inside REPORTS because the test is a plain substring.
  EXPECT_EQ(ignored_word(rules, "MONTHLY REPORTS").value_or(""), "REPORT") << "inside a longer word too";
  EXPECT_EQ(ignored_word(rules, "EURUSD BUY @ 1.08").value_or("none"), "none");
  EXPECT_EQ(ignored_word(rules, "WEEKLY  RECAP").value_or("none"), "none") << "two spaces are another text";
  EXPECT_EQ(ignored_word(SlotRules{}, "WEEKLY RECAP").value_or("none"), "none");
}

TEST(SlotRules, WhatIsInForceInAFewWords) {
  SlotRules rules = mapped();
  rules.allowed = {"EURUSD", "GBPUSD", "XAUUSD"};
  rules.allowed_key = "SYMBOLS_ALLOWED";
  rules.ignore_words = {"RECAP", "REPORT"};
  rules.ignore_words_key = "IGNORE_WORDS";
  // mapped() gives 2 map entries and suffix "m", with no prefix key, so no prefix part appears.
  // The parts then follow rules_in_force's order: map, suffix, allowed, ignored words.
  EXPECT_EQ(rules_in_force(rules), "2 symbols mapped, suffix \"m\", only EURUSD, GBPUSD, XAUUSD, 2 words ignored");
  SlotRules blocked;
  blocked.blocked = {"US30"};
  blocked.blocked_key = "SYMBOLS_BLOCKED";
  blocked.prefix = "x";
  blocked.prefix_key = "SYMBOL_PREFIX";
  // The prefix comes first although it was set after the blocked list.
  EXPECT_EQ(rules_in_force(blocked), "prefix \"x\", none of US30");
  EXPECT_EQ(rules_in_force(SlotRules{}), "");
  EXPECT_FALSE(SlotRules{}.any());
  EXPECT_TRUE(blocked.any());
}

}  // namespace
