#include "signals/open.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "signals/unicode.h"

namespace {

constexpr const char* id = "1700000000";

std::string open_line(std::string_view post) { return Global_Open(upper_case(post), id); }

}  // namespace

TEST(OpenRule, NewPostsThatBuyOrSellWithoutCloseOrReport) {
  struct Case { const char* post; bool holds; };
  const Case cases[] = {
      {"eurusd | buy @ 1.09", true},
      {"gold sell now", true},
      {"buyers step in", true},  // a keyword inside a longer word counts
      {"close buy eurusd", false},
      {"enclosed: sell setups", false},
      {"weekly report: sell side won", false},
      {"good morning", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(open_rule.condition(upper_case(c.post)), c.holds) << c.post;
  EXPECT_EQ(open_rule.console_text, "Received trade signal from: ");
  EXPECT_EQ(open_rule.parser, &Global_Open);
}

TEST(GlobalOpen, WholePosts) {
  struct Case { const char* post; const char* line; };
  const Case cases[] = {
      // pending order with three targets on one line
      {"eurusd | sell limit @ 1.09\nsl: 1.10\ntp: 1.08 / 1.07 / 1.06",
       "/open EURUSD,SELL,1.09,1.10,1.08,1.07,1.06,1700000000"},
      // at market: the price read is dropped; indexed targets fill the slots in order
      {"xagusd | buy now @ 23.4\ntp1 23.9\ntp2 24.4\nsl 22.9", "/open XAGUSD,BUY,0,22.9,23.9,24.4,-1,1700000000"},
      // no symbol line: the search finds it; an entry line after an empty direction price
      {"audusd buy limit @\nentry 0.65\nstop loss 0.64\ntake profit 0.67",
       "/open AUDUSD,BUY,0.65,0.64,0.67,-1,-1,1700000000"},
      {"entry 0.65\naudusd buy limit @\nstop loss 0.64\ntake profit 0.67",
       "/open AUDUSD,BUY,0,0.64,0.67,-1,-1,1700000000"},
      // a buy stop's own line gives no stop-loss; an sl line does, before or after it
      {"gbpusd | buy stop @ 1.27\ntp 1.29", "/open GBPUSD,BUY,1.27,0,1.29,-1,-1,1700000000"},
      {"gbpusd | buy stop @ 1.27\nsl 1.25\ntp 1.29", "/open GBPUSD,BUY,1.27,1.25,1.29,-1,-1,1700000000"},
      {"sl 1.25\ngbpusd | buy stop @ 1.27\ntp 1.29", "/open GBPUSD,BUY,1.27,1.25,1.29,-1,-1,1700000000"},
      {"gbpusd | sell stop @ 1.23\nsl 1.25", "/open GBPUSD,SELL,1.23,1.25,0,-1,-1,1700000000"},
      // the direction price ends at "(" or a second "@"
      {"eurusd | buy limit @ 1.1 (risk 2%)", "/open EURUSD,BUY,1.1,0,0,-1,-1,1700000000"},
      {"eurusd | buy limit @ 1.1 @ 2 lots", "/open EURUSD,BUY,1.1,0,0,-1,-1,1700000000"},
      {"eurusd (h4) | buy limit @ 1.1 (risk 2%)", "/open EURUSD,BUY,1.1,0,0,-1,-1,1700000000"},
      // a stop-loss line mentioning a target in parentheses fills no target
      {"eurusd | sell @ 1.09\nsl 1.10 (tp 1.20)", "/open EURUSD,SELL,0,1.10,0,-1,-1,1700000000"},
      // a stop-loss line without digits leaves the stop-loss empty
      {"eurusd | sell @ 1.09\nsl open", "/open EURUSD,SELL,0,,0,-1,-1,1700000000"},
      // the last direction line wins; a line holding both gives SELL
      {"eurusd | buy @ 1.09\nsell @ 1.10", "/open EURUSD,SELL,0,0,0,-1,-1,1700000000"},
      {"eurusd | buy or sell limit @ 1.09", "/open EURUSD,SELL,1.09,0,0,-1,-1,1700000000"},
      // link lines: no direction, no candidate, no targets from them...
      {"gold | outlook\nhttps://example.com/buy", "/open GOLD,,0,0,0,-1,-1,1700000000"},
      {"eurusd | https://example.com\ngbpusd buy @ 1.25", "/open GBPUSD,BUY,0,0,0,-1,-1,1700000000"},
      {"eurusd | buy @ 1.09\nhttps://example.com/tp1-1.2/sl-1.0", "/open EURUSD,BUY,0,0,0,-1,-1,1700000000"},
      // ...but the symbol search and the pending test look into them
      {"buy limit @ 1.25\nchart: https://example.com/gbpusd", "/open GBPUSD,BUY,1.25,0,0,-1,-1,1700000000"},
      {"eurusd | buy @ 1.09\nhttps://example.com buy limit", "/open EURUSD,BUY,1.09,0,0,-1,-1,1700000000"},
      // two pieces fill tp1 and tp2 and keep tp3; four or more change nothing
      {"eurusd | buy @ 1.09\ntp 1.10 / 1.11", "/open EURUSD,BUY,0,0,1.10,1.11,-1,1700000000"},
      {"eurusd | buy @ 1.09\ntp 1.2\ntp 1.3\ntp 1.4\ntp 1.5 / 1.6", "/open EURUSD,BUY,0,0,1.5,1.6,1.4,1700000000"},
      {"eurusd | buy @ 1.09\ntp 1.10 / 1.11 / 1.12 / 1.13", "/open EURUSD,BUY,0,0,0,-1,-1,1700000000"},
      {"eurusd | buy @ 1.09\ntp 1.10\ntp 1.11 / 1.12 / 1.13 / 1.14", "/open EURUSD,BUY,0,0,1.10,-1,-1,1700000000"},
      // a target line without digits leaves tp1 open but fills a later slot with 0
      {"eurusd | buy @ 1.09\ntp open\ntp 1.10", "/open EURUSD,BUY,0,0,1.10,-1,-1,1700000000"},
      {"eurusd | buy @ 1.09\ntp 1.10\ntp open\ntp 1.12", "/open EURUSD,BUY,0,0,1.10,0,1.12,1700000000"},
      // a fourth target is dropped
      {"eurusd | buy @ 1.09\ntp1 1.10\ntp2 1.11\ntp3 1.12\ntp4 1.13",
       "/open EURUSD,BUY,0,0,1.10,1.11,1.12,1700000000"},
      // target indexes never reach the prices; the prices' own digits do
      {"xauusd | buy @ 1900\ntp 1: 1905\ntarget2: 1910\ntp 1932.5 (59 pips)",
       "/open XAUUSD,BUY,0,0,1905,1910,1932.5,1700000000"},
      // digits of other scripts are read as they stand
      {"eurusd | buy limit @ ١.٠٩\nsl ١.٠٨\ntp ١.١٢", "/open EURUSD,BUY,١.٠٩,١.٠٨,١.١٢,-1,-1,1700000000"},
      // nothing to read: the starting values
      {"buy @ market", "/open ,BUY,0,0,0,-1,-1,1700000000"},
  };
  for (const auto& c : cases) {
    const std::string line = open_line(c.post);
    EXPECT_EQ(line, c.line) << c.post;
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 7) << "eight fields: " << line;
  }
}

TEST(GlobalOpen, ABuyOrSellLineWithoutAtFails) {
  struct Case { const char* post; const char* message; };
  const Case cases[] = {
      {"eurusd buy now", "line 1 holds \"BUY\" or \"SELL\" but no \"@\": EURUSD BUY NOW"},
      {"eurusd | buy @ 1.09\ntp2 sell half", "line 2 holds \"BUY\" or \"SELL\" but no \"@\": TP2 SELL HALF"},
      {"eurusd | sell @ 1.09\nbuyers are weak\nsl 1.10", "line 2 holds \"BUY\" or \"SELL\" but no \"@\": BUYERS ARE WEAK"},
  };
  for (const auto& c : cases) {
    try {
      open_line(c.post);
      ADD_FAILURE() << "no failure for: " << c.post;
    } catch (const ParseError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}
