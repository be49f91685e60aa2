/*
 * Tests the text helpers declared in text.h with GoogleTest: upper-casing, the number scan and
 * digit test, splitting into lines and words, the parts of a combined text, and removal of target
 * indexes. The table-driven tests stream each row's input on failure, so a failing row names its
 * own text. No test shares state with another.
 */
#include "signals/text.h"

#include <gtest/gtest.h>

TEST(UpperCase, IsFullUnicodeUpperCasing) {
  EXPECT_EQ(upper_case("eurusd | buy @ 1.1"), "EURUSD | BUY @ 1.1");
  EXPECT_EQ(upper_case("straße"), "STRASSE");  // one character becomes two
  EXPECT_EQ(upper_case("ﬁx"), "FIX");          // a ligature becomes two letters
  EXPECT_EQ(upper_case("çà été"), "ÇÀ ÉTÉ");
  EXPECT_EQ(upper_case("line\r\nnext"), "LINE\r\nNEXT");
  EXPECT_EQ(upper_case(""), "");
  const std::string long_text(5000, 'x');
  // Five thousand ASCII bytes stay on the plain ASCII shortcut the whole way, and it must give the
  // same result as full upper-casing.
  EXPECT_EQ(upper_case(long_text), std::string(5000, 'X'));
  const std::string sharp_s = [] { std::string s; for (int i = 0; i < 1000; ++i) s += "ß"; return s; }();
  // Each ß is two bytes in UTF-8 and becomes the two bytes "SS", so 1000 of them give 2000 bytes.
  EXPECT_EQ(upper_case(sharp_s).size(), 2000u);  // grows beyond the first buffer
}

TEST(NumberScan, KeepsDigitsOfEveryScriptAndPoints) {
  struct Case { const char* text; const char* scan; };
  const Case cases[] = {
      {"SL: 1.10", "1.10"},
      {"TP 1.08 (50 PIPS)", "1.0850"},
      {"NO DIGITS", ""},
      {"1.2.5", "1.2.5"},
      {". .", ".."},
      {"١٫٢٣", "١٢٣"},        // Arabic-Indic digits stay; the Arabic decimal separator is no point
      {"²③", "²③"},          // superscript and circled digits have numeric type digit
      {"Ⅻ½", ""},            // roman numerals and fractions are numeric but not digits
      {"１.５", "１.５"},      // full-width digits
  };
  for (const auto& c : cases) EXPECT_EQ(number_scan(c.text), c.scan) << c.text;
}

TEST(HasDigit, FollowsTheNumberScan) {
  EXPECT_TRUE(has_digit("TP2"));
  EXPECT_TRUE(has_digit("٣"));
  // A point is kept by number_scan but is no digit, so "TP." has none.
  EXPECT_FALSE(has_digit("TP."));
  EXPECT_FALSE(has_digit("½"));
}

TEST(Split, LinesAtLineFeedsWordsAtSingleSpaces) {
  // The carriage return stays with "A", and two line feeds in a row give an empty line between
  // them.
  EXPECT_EQ(split_lines("A\r\nB\n\nC"), (std::vector<std::string_view>{"A\r", "B", "", "C"}));
  EXPECT_EQ(split_lines(""), (std::vector<std::string_view>{""}));
  // The double space yields an empty word, the trailing space an empty last word, and the tab
  // stays inside "B\tC".
  EXPECT_EQ(split_words("A  B\tC "), (std::vector<std::string_view>{"A", "", "B\tC", ""}));
  EXPECT_EQ(first_word("EURUSD | BUY"), "EURUSD");
  EXPECT_EQ(first_word(" EURUSD | BUY"), "");
  EXPECT_EQ(first_word("EURUSD|BUY"), "EURUSD|BUY");
}

TEST(CombinedText, MainAndReplyParts) {
  EXPECT_EQ(main_part("POST\nREPLY:\nCLOSE"), "POST\n");
  EXPECT_EQ(reply_part("POST\nREPLY:\nCLOSE"), "\nCLOSE");
  // The first "REPLY:" counts even in the middle of a line; the second one ends the reply part.
  EXPECT_EQ(main_part("A REPLY: B\nREPLY:\nC"), "A ");
  EXPECT_EQ(reply_part("A REPLY: B\nREPLY:\nC"), " B\n");
  EXPECT_EQ(reply_part("POST\nREPLY:\nX REPLY: Y"), "\nX ");
  EXPECT_EQ(main_part("NO MARKER"), "NO MARKER");
  EXPECT_EQ(reply_part("NO MARKER"), "");
}

TEST(TargetIndexes, RemovesTheIndexOfATargetLabelOnly) {
  struct Case { const char* line; const char* expected; };
  const Case cases[] = {
      {"TP1 23.9", "TP 23.9"},
      {"TP 1 23.9", "TP  23.9"},
      {"TP 1: 1.5", "TP : 1.5"},
      {"TARGET1: 1.5", "TARGET: 1.5"},
      {"TP4 1.5", "TP 1.5"},
      {"TAKE PROFIT 2 0.67", "TAKE PROFIT  0.67"},
      {"TP3", "TP"},
      {"TP1 1.1 TP2 1.2", "TP 1.1 TP 1.2"},
      {"TP 1.0850", "TP 1.0850"},
      {"TP 12", "TP 12"},
      {"TP 187.91", "TP 187.91"},
      {"TP: 1.0851 / 1.0901", "TP: 1.0851 / 1.0901"},
      {"TP 0 1.1", "TP 0 1.1"},      // 0 is no index
      {"TP1٢", "TP1٢"},              // followed by a digit of another script
      {"1.32 1.21 1.12 ", "1.32 1.21 1.12 "},
  };
  // Each row's line is streamed on failure, so every failing case names itself.
  for (const auto& c : cases) EXPECT_EQ(remove_target_indexes(c.line), c.expected) << c.line;
}
