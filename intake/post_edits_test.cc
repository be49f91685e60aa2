/*
 * Checks judge_edit with a table: each row gives the KeptPost held for a post, the /open its new
 * text makes, and the whole EditVerdict expected. The loop compares all four fields of the
 * verdict. The rows cover a post with no /open before or after, a correction after a reply, an
 * unchanged line, and moves of the stop-loss or first target, alone or together. They also cover
 * changes no command carries and a level left without a value.
 */
#include "intake/post_edits.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The trade id, used both as the /open's last field and as judge_edit's trade_id, so the expected
// /update lines end with it.
constexpr const char* id = "1700000000";

// For example, open_of("A,BUY,1") gives "/open A,BUY,1,1700000000".
std::string open_of(const char* fields) { return std::string("/open ") + fields + "," + id; }

// Every row of what an edit comes to, by what is kept for its post and what its new text gives.
TEST(PostEdits, EachEditByWhatIsKeptAndWhatTheNewTextGives) {
  // Fields after the symbol: direction, entry price, stop-loss, then first, second and third
  // target.
  const std::string kept_open = open_of("EURUSD,SELL,1.0900,1.0950,1.0850,1.0800,-1");
  struct Case {
    const char* name;
    KeptPost kept;
    std::string made;
    EditVerdict::Command command;
    std::string line;
    bool said;
    std::string why;
  };
  // "both moved" keeps replied true, so a reply only blocks a post that had no /open. "the entry
  // price" also moves the stop-loss, so a changed trade lists every change in the line's order and
  // writes nothing. An empty stop-loss and "0" both show as "none".
  const std::vector<Case> cases = {
      {"none, and still none (a link preview loaded)", {1, 1700000000, "", false}, "", EditVerdict::Command::none, "", false, ""},
      {"none, corrected into an /open", {1, 1700000000, "", false}, kept_open, EditVerdict::Command::open, kept_open, true, ""},
      {"none, corrected after a reply was handled", {1, 1700000000, "", true}, kept_open, EditVerdict::Command::none, "", true,
       "not written: a reply to the post was handled before it was corrected; the channel has managed the trade that the post "
       "did not open"},
      {"the same /open", {1, 1700000000, kept_open, false}, kept_open, EditVerdict::Command::none, "", false, ""},
      {"the stop-loss moved", {1, 1700000000, kept_open, false}, open_of("EURUSD,SELL,1.0900,1.0960,1.0850,1.0800,-1"),
       EditVerdict::Command::update, "/update EURUSD,SL,1.0960,1700000000", true, ""},
      {"the first target moved", {1, 1700000000, kept_open, false}, open_of("EURUSD,SELL,1.0900,1.0950,1.0840,1.0800,-1"),
       EditVerdict::Command::update, "/update EURUSD,TP,1.0840,1700000000", true, ""},
      {"both moved", {1, 1700000000, kept_open, true}, open_of("EURUSD,SELL,1.0900,1.0960,1.0840,1.0800,-1"),
       EditVerdict::Command::update, "/update EURUSD,SLTP,1.0960,1.0840,1700000000", true, ""},
      {"the stop-loss and the second target moved", {1, 1700000000, kept_open, false},
       open_of("EURUSD,SELL,1.0900,1.0960,1.0850,1.0790,-1"), EditVerdict::Command::update, "/update EURUSD,SL,1.0960,1700000000",
       true, "not carried: the second target from 1.0800 to 1.0790; no command changes it"},
      {"a third target added", {1, 1700000000, kept_open, false}, open_of("EURUSD,SELL,1.0900,1.0950,1.0850,1.0800,1.0750"),
       EditVerdict::Command::none, "", true, "not written: the edit changes the third target from -1 to 1.0750; no command carries it"},
      {"the entry price", {1, 1700000000, kept_open, false}, open_of("EURUSD,SELL,1.0910,1.0960,1.0850,1.0800,-1"),
       EditVerdict::Command::none, "", true,
       "not written: the edit changes the entry price from 1.0900 to 1.0910 and the stop-loss from 1.0950 to 1.0960; no command "
       "carries it"},
      {"another symbol and direction", {1, 1700000000, kept_open, false}, open_of("GBPUSD,BUY,1.0900,1.0950,1.0850,1.0800,-1"),
       EditVerdict::Command::none, "", true,
       "not written: the edit changes the symbol from EURUSD to GBPUSD and the direction from SELL to BUY; no command carries it"},
      {"the stop-loss without a value", {1, 1700000000, kept_open, false}, open_of("EURUSD,SELL,1.0900,,1.0850,1.0800,-1"),
       EditVerdict::Command::none, "", true, "not written: the edit changes the stop-loss from 1.0950 to none; no command carries it"},
      {"the stop-loss gone", {1, 1700000000, kept_open, false}, open_of("EURUSD,SELL,1.0900,0,1.0850,1.0800,-1"),
       EditVerdict::Command::none, "", true, "not written: the edit changes the stop-loss from 1.0950 to none; no command carries it"},
      {"no longer an open", {1, 1700000000, kept_open, false}, "", EditVerdict::Command::none, "", true,
       "not written: the edit makes the post no signal; no command carries it"},
  };
  for (const Case& c : cases) {
    // Names the row in any failure below, since every row runs through the same four checks.
    SCOPED_TRACE(c.name);
    // Every row passes the same id, so only the kept post and the new /open differ between rows.
    const EditVerdict verdict = judge_edit(c.kept, c.made, id);
    EXPECT_EQ(verdict.command, c.command);
    EXPECT_EQ(verdict.line, c.line);
    EXPECT_EQ(verdict.said, c.said);
    EXPECT_EQ(verdict.why, c.why);
  }
}

}  // namespace
