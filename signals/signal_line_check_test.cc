#include "signals/signal_line_check.h"

#include <gtest/gtest.h>

TEST(SignalLineCheck, AcceptsEveryWellFormedShape) {
  for (const char* line : {"/open EURUSD,SELL,1.09,1.10,1.08,1.07,1.06,1700000000", "/open GOLD,,0,0,0,-1,-1,1",
                           "/open ,BUY,0,,0,0,-1,1", "/open X,BUY,١.٢,0,0,-1,-1,1", "/close ,1700000000",
                           "/closehalf A,1", "/closehalfbe A,1", "/closepartial A,1", "/closepartialbe A,1",
                           "/breakeven A,1", "/delete A,1", "/update A,SL,1.05,1", "/update A,TP,2,1",
                           "/update A,SLTP,1.05,1.25,1", "/close A,0"})
    EXPECT_EQ(signal_line_violation(line), "") << line;
}

TEST(SignalLineCheck, NamesWhatIsWrong) {
  struct Case { const char* line; const char* violation; };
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
