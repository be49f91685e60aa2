#include "signals/symbols.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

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

// The search with its letter filter finds what the plain search of every entry on every line
// finds, on generated posts of table entries, pieces of them and other words, over lines.
TEST(Symbols, TheLetterFilterFindsWhatThePlainSearchFinds) {
  static const char* const pieces[] = {"EUR", "USD", "GBP", "JPY", "XAU", "GOLD", "US30", "GER30", "NAS100", "AUS200",
                                       "CRUDE", "OIL", "BTC", "XRP", "EURUSD", "XAUUSD", "CRUDEOIL", "ZAR", "CAD", "CHF",
                                       " ", " | ", "\n", "\r", "/", ",", "BUY", "SELL", "@", "1.09", "SL", "TP",
                                       "\xC3\x9F", "\xF0\x9F\x94\xA5", "HTTP", "\xFF"};
  std::mt19937 random(1385294675);
  std::uniform_int_distribution<std::size_t> length(0, 30);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
  std::size_t found = 0;
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    for (std::size_t i = length(random); i > 0; --i) text += pieces[piece(random)];
    const std::vector<std::string_view> lines = split_lines(text);
    const std::string_view candidate = symbol_candidate(lines, n % 2 == 0);
    const std::string resolved = resolve_symbol(candidate, lines);
    ASSERT_EQ(resolved, general_path::resolve_symbol(candidate, lines)) << text;
    found += std::find(_Symbols.begin(), _Symbols.end(), resolved) != _Symbols.end();
  }
  EXPECT_GT(found, 10000u) << "most texts name an entry, so the search is what is held";
}
