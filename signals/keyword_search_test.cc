// The keyword search against std::string_view::find, and the rules' text against plain holds, on
// the chosen and generated texts.
#include "signals/keyword_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "testing/fast_path_texts.h"
#include "signals/reader_rule.h"
#include "signals/unicode.h"

TEST(FastPaths, KeywordSearchFindsWhatFindFinds) {
  const std::vector<std::string> texts = all_texts();
  std::mt19937 random(7);
  for (std::size_t n = 0; n < texts.size(); ++n) {
    const std::string upper = upper_case(texts[n]);
    // Keywords from this text (found) and from another (mostly not), of every length.
    for (const std::string& source : {upper, upper_case(texts[(n * 7919) % texts.size()])}) {
      if (source.empty()) continue;
      const std::size_t start = std::uniform_int_distribution<std::size_t>(0, source.size() - 1)(random);
      const std::size_t length = std::uniform_int_distribution<std::size_t>(0, std::min<std::size_t>(12, source.size() - start))(random);
      const std::string_view keyword = std::string_view(source).substr(start, length);
      for (std::size_t from = 0; from <= upper.size() + 1; from += 5)
        ASSERT_EQ(find_keyword(upper, keyword, from), std::string_view(upper).find(keyword, from)) << upper << " / " << keyword;
      ASSERT_EQ(holds(upper, keyword), upper.find(keyword) != std::string::npos) << upper << " / " << keyword;
      // A text's letters never rule out a keyword it holds.
      if (holds(upper, keyword)) {
        ASSERT_EQ(letters_of(keyword) & ~letters_of(upper), 0u) << upper << " / " << keyword;
      }
    }
  }
}

TEST(FastPaths, RuleTextHoldsWhatTheTextHolds) {
  // Short texts take their letters, long ones search for every keyword: both must answer as holds.
  static constexpr Keyword keywords[] = {"CLOSE", "TAKE", "HALF", "PART", "IGNORE", "ENTRY", "BREAK", "EVEN", "SL",
                                         "STOP LOSS", "TP", "SET", "MOVE", "SHIFT", "HIT", "REACHED", "DELETE", "CANCEL",
                                         "BUY", "SELL", "REPORT", "PUT"};
  for (const std::string& text : all_texts()) {
    const std::string upper = upper_case(text);
    const RuleText rule_text(upper);
    for (const Keyword& keyword : keywords) ASSERT_EQ(rule_text.holds(keyword), holds(upper, keyword.text)) << upper;
  }
}
