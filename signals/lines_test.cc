/*
 * Checks that split_lines keeps carriage returns and empty lines, and that first_word stops only
 * at a space, never at other separators.
 */
#include "signals/lines.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

TEST(Split, LinesAtLineFeedsTheFirstWordAtASingleSpace) {
  EXPECT_EQ(split_lines("A\r\nB\n\nC"), (std::vector<std::string_view>{"A\r", "B", "", "C"}));
  EXPECT_EQ(split_lines(""), (std::vector<std::string_view>{""}));
  EXPECT_EQ(first_word("EURUSD | BUY"), "EURUSD");
  EXPECT_EQ(first_word(" EURUSD | BUY"), "");
  EXPECT_EQ(first_word("EURUSD|BUY"), "EURUSD|BUY");
}
