#include "signals/symbols.h"

#include <gtest/gtest.h>

#include <set>

#include "signals/lines.h"
#include "signals/unicode.h"

namespace {
std::string resolve(std::string_view upper_text) { return resolve_symbol(split_lines(upper_text)); }
}  // namespace

TEST(Symbols, TableHasFiftyDistinctUpperCaseEntries) {
  const std::set<std::string_view> distinct(_Symbols.begin(), _Symbols.end());
  EXPECT_EQ(distinct.size(), _Symbols.size());
  for (const auto entry : _Symbols) EXPECT_EQ(upper_case(entry), entry);
}

TEST(Symbols, Resolution) {
  struct Case { const char* text; const char* symbol; };
  const Case cases[] = {
      // symbol line
      {"EURUSD | BUY @ 1.1", "EURUSD"},
      {"EUR/USD | BUY @ 1.1", "EURUSD"},
      {"GBPUSD | BUY @ 1.25\nEURUSD NEWS", "GBPUSD"},         // a known first word beats the search
      {"EURUSD | A\nGBPUSD | B", "GBPUSD"},                   // the last symbol line wins
      {"CRUDEOIL | BUY @ 75", "CRUDEOIL"},
      {"EURUSD|BUY @ 1.1", "EURUSD"},                        // no space: the whole line is no entry, search finds it
      // search
      {"CRUDEOIL BUY @ 75", "OIL"},                          // latest in the table wins on one line
      {"US300 BUY", "US30"},
      {"GOLDEN CHANCE", "GOLD"},
      {"EURUSD BUY\nGBPUSD BUY", "GBPUSD"},                  // the latest line wins
      {"EURUSD OR GBPUSD", "GBPUSD"},
      {"GBPUSD OR EURUSD", "GBPUSD"},                        // table order, not place in the line
      {"EUR/USD BUY @ 1.09", ""},                            // slashes outside a symbol line hide it
      {"SEE HTTP://X.COM/XAUUSD", "XAUUSD"},                 // link lines are searched
      {"NEWS | TODAY\nXAGUSD", "XAGUSD"},
      // neither: the cleaned candidate
      {"FOO/BAR | BUY @ 1", "FOOBAR"},
      {" EURUSD | BUY", "EURUSD"},                           // empty candidate, search finds it
      {"NOTHING HERE", ""},
      // the candidate loses commas and control characters, so the command keeps its fields
      {"EUR,USD | BUY @ 1.1", "EURUSD"},
      {"ABC,DEF | BUY", "ABCDEF"},
      {"XYZ\r\nMORE | X", "MORE"},
      {"XYZ|\r", "XYZ|"},
      {"X\tY\x01Z\xC2\x85 | BUY", "XYZ"},                    // tab, SOH and NEL are control characters
  };
  for (const auto& c : cases) EXPECT_EQ(resolve(c.text), c.symbol) << c.text;
}

TEST(Symbols, OpenParserSkipsLinkLinesForTheCandidate) {
  const auto lines = split_lines("HTTP://T.ME/X | Y\nNEWS");
  EXPECT_EQ(symbol_candidate(lines, true), "");
  EXPECT_EQ(symbol_candidate(lines, false), "HTTP://T.ME/X");
}
