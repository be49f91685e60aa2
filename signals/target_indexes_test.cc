/*
 * Checks which digits remove_target_indexes drops after a target label and which it leaves as
 * prices.
 */
#include "signals/target_indexes.h"

#include <gtest/gtest.h>

TEST(TargetIndexes, RemovesTheIndexOfATargetLabelOnly) {
  struct Case { const char* line; const char* expected; };
  // Only the digit byte goes, so "TP 1 23.9" keeps both spaces; the Arabic-Indic digit after "TP1"
  // blocks removal.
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
  for (const auto& c : cases) EXPECT_EQ(remove_target_indexes(c.line), c.expected) << c.line;
}
