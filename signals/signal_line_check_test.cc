/*
 * Tests signal_line_violation on accepted lines of every command shape and on one line per
 * rejection message. It also tests symbol_field and with_symbol on symbols with and without
 * commas.
 */
#include "signals/signal_line_check.h"

#include <gtest/gtest.h>

#include "signals/signal_line.h"

TEST(SignalLineCheck, AcceptsEveryWellFormedShape) {
  // Includes the permitted oddities: an empty type, symbol or price, Arabic-Indic digits as a
  // price, and trade id "0".
  for (const char* line : {"/open EURUSD,SELL,1.09,1.10,1.08,1.07,1.06,1700000000", "/open GOLD,,0,0,0,-1,-1,1",
                           "/open ,BUY,0,,0,0,-1,1", "/open X,BUY,١.٢,0,0,-1,-1,1", "/close ,1700000000",
                           "/closehalf A,1", "/closehalfbe A,1", "/closepartial A,1", "/closepartialbe A,1",
                           "/breakeven A,1", "/delete A,1", "/update A,SL,1.05,1", "/update A,TP,2,1",
                           "/update A,SLTP,1.05,1.25,1", "/close A,0"})
    EXPECT_EQ(signal_line_violation(line), "") << line;
}

TEST(SignalLineCheck, NamesWhatIsWrong) {
  // Each violation is compared as a whole string, so any change to a message's wording fails here.
  struct Case { const char* line; const char* violation; };
  // Each case trips only the check it names. "/close A," passes the count with an empty second
  // field, so the trade id check reports it.
  const Case cases[] = {
      {"/opened A,1", "no command literal at the start"},
      {"close A,1", "no command literal at the start"},
      {"/close A\r,1", "control character U+000D at byte 8"},
      {"/close A\n,1", "control character U+000A at byte 8"},
      {"/close A,B,1", "3 fields after \"/close \", expected 2"},
      {"/open A,BUY,0,0,0,-1,1", "7 fields after \"/open \", expected 8"},
      {"/update A,SLTP,1,1", "4 fields after \"/update \", expected 5"},
      {"/update A,SL,1,2,1", "5 fields after \"/update \", expected 4"},
      {"/close A,01", "trade id \"01\" is not plain decimal digits"},
      {"/close A,-1", "trade id \"-1\" is not plain decimal digits"},
      {"/close A,", "trade id \"\" is not plain decimal digits"},
      {"/open A,HOLD,0,0,0,-1,-1,1", "type \"HOLD\""},
      {"/open A,BUY,1x,0,0,-1,-1,1", "price field 3 \"1x\""},
      {"/update A,SL,.,1", "update value \".\""},
      {"/update A,XX,1,1", "update kind \"XX\""},
  };
  for (const auto& c : cases) EXPECT_EQ(signal_line_violation(c.line), c.violation) << c.line;
}

// The symbol field, also one that holds commas, is found by the fields after it; renamed, every
// other field stays.
TEST(SignalLine, TheSymbolFieldIsFoundByTheFieldsAfterItAndRenamedAlone) {
  struct Case {
    const char* line;
    const char* symbol;
    const char* renamed;  // with the symbol "XAUUSDm"
  };
  // In "/update X,SL,TP,1.2,1" the third field from the end is "TP", so three fields follow the
  // symbol "X,SL". In "/update A,SL,SLTP,1,2,9" it is "1", so four follow and the symbol is
  // "A,SL".
  const Case cases[] = {
      {"/open XAUUSD,BUY,0,2300,2310,-1,-1,1700000000", "XAUUSD", "/open XAUUSDm,BUY,0,2300,2310,-1,-1,1700000000"},
      {"/open EUR,USD,SELL,1.09,1.1,1.08,-1,-1,1", "EUR,USD", "/open XAUUSDm,SELL,1.09,1.1,1.08,-1,-1,1"},
      {"/open ,BUY,0,0,0,-1,-1,1", "", "/open XAUUSDm,BUY,0,0,0,-1,-1,1"},
      {"/close GOLD,1700000000", "GOLD", "/close XAUUSDm,1700000000"},
      {"/closehalfbe A,B,1", "A,B", "/closehalfbe XAUUSDm,1"},
      {"/delete ,1", "", "/delete XAUUSDm,1"},
      {"/update US30,SL,42000,1", "US30", "/update XAUUSDm,SL,42000,1"},
      {"/update X,SL,TP,1.2,1", "X,SL", "/update XAUUSDm,TP,1.2,1"},
      {"/update US30,SLTP,41900,42100,1", "US30", "/update XAUUSDm,SLTP,41900,42100,1"},
      {"/update A,SL,SLTP,1,2,9", "A,SL", "/update XAUUSDm,SLTP,1,2,9"},
      {"/opened A,1", "", "/opened A,1"},
  };
  // Both functions are checked per case, so the span symbol_field reports is the one with_symbol
  // replaces.
  for (const Case& c : cases) {
    EXPECT_EQ(symbol_field(c.line), c.symbol) << c.line;
    EXPECT_EQ(with_symbol(c.line, "XAUUSDm"), c.renamed) << c.line;
  }
}
