#include "signals/combined_text.h"

#include <gtest/gtest.h>

#include <string>

TEST(CombinedText, MainAndReplyParts) {
  EXPECT_EQ(main_part("POST\nREPLY:\nCLOSE"), "POST\n");
  EXPECT_EQ(reply_part("POST\nREPLY:\nCLOSE"), "\nCLOSE");
  EXPECT_EQ(main_part("A REPLY: B\nREPLY:\nC"), "A ");
  EXPECT_EQ(reply_part("A REPLY: B\nREPLY:\nC"), " B\n");
  EXPECT_EQ(reply_part("POST\nREPLY:\nX REPLY: Y"), "\nX ");
  EXPECT_EQ(main_part("NO MARKER"), "NO MARKER");
  EXPECT_EQ(reply_part("NO MARKER"), "");
}

TEST(CombinedText, TakesApartWhatItBuilds) {
  // The parts are found by the first marker and the next, whoever wrote them: a "REPLY:" in the
  // answered post ends its main part there, one in the reply ends the reply part there.
  struct Case {
    const char* answered;
    const char* reply;
    const char* combined;
    const char* main;
    const char* reply_part;
  };
  const Case cases[] = {
      {"EURUSD | BUY @ 1.1\nSL 1.0", "CLOSE HALF", "EURUSD | BUY @ 1.1\nSL 1.0\nREPLY:\nCLOSE HALF",
       "EURUSD | BUY @ 1.1\nSL 1.0\n", "\nCLOSE HALF"},
      // the post holds the marker: its main part ends there, and the reply part is the post's rest
      {"GBPUSD REPLY: SELL", "CLOSE", "GBPUSD REPLY: SELL\nREPLY:\nCLOSE", "GBPUSD ", " SELL\n"},
      // the reply holds the marker: its part ends there
      {"XAUUSD | BUY", "MOVE SL REPLY: NOW", "XAUUSD | BUY\nREPLY:\nMOVE SL REPLY: NOW", "XAUUSD | BUY\n", "\nMOVE SL "},
      {"", "CLOSE", "\nREPLY:\nCLOSE", "\n", "\nCLOSE"},
      {"EURUSD | BUY", "", "EURUSD | BUY\nREPLY:\n", "EURUSD | BUY\n", "\n"},
      {"", "", "\nREPLY:\n", "\n", "\n"},
  };
  for (const Case& c : cases) {
    const std::string combined = combined_text(c.answered, c.reply);
    EXPECT_EQ(combined, c.combined) << c.answered << " / " << c.reply;
    EXPECT_EQ(main_part(combined), c.main) << combined;
    EXPECT_EQ(reply_part(combined), c.reply_part) << combined;
  }
}
