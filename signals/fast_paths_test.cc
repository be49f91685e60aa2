// The ASCII shortcuts of the text helpers against the general way through ICU, and the keyword
// search against std::string_view::find: on a table of texts chosen for the cases where case
// mapping, digits and control characters are special, and on many generated texts, ASCII and
// not, well-formed and not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "signals/reader_rule.h"
#include "signals/symbols.h"
#include "signals/text.h"

namespace {

// Texts where the general way does something other than the ASCII mapping, or where the two
// ways meet: the shortcut must take exactly the plain ASCII ones.
const char* const chosen[] = {
    "",
    "eurusd | buy @ 1.1\nsl 1.0\ntp1 1.2",
    "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 `~!@#$%^&*()-_=+[]{}\\|;:'\",<.>/?",
    "tab\there\r\nnull\x01\x02\x1f del\x7f end",
    "stra\xC3\x9F" "e",          // ß becomes SS
    "\xEF\xAC\x81x",             // the ligature fi becomes FI
    "i\xC4\xB1\xC4\xB0",         // dotless ı and dotted İ
    "\xCF\x83\xCF\x82",          // σ and final ς both become Σ
    "\xC5\x89",                  // ŉ becomes ʼN
    "\xC7\x85",                  // the title-case digraph ǅ
    "e\xCC\x81",                 // e and a combining acute accent
    "\xD9\xA1\xD9\xAB\xD9\xA2",  // Arabic-Indic digits and decimal separator
    "\xC2\xB2\xE2\x91\xA2",      // superscript two, circled three
    "\xEF\xBC\x91.\xEF\xBC\x95", // full-width digits
    "\xC2\x85 \xC2\x9F \xC2\xA0",// NEL and another C1 control, a no-break space
    "TP1\xD9\xA2 TARGET 2 PROFIT3",
    "\xF0\x9F\x94\xA5 buy",      // an emoji before ASCII
    "x\x80y", "\xC3", "\xE2\x82", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF\xFE",  // ill-formed
    "EUR/USD,x | y", "A,B/C\x05|",
};

// Generated texts: pieces drawn from ASCII letters of both cases, digits, the characters the
// parsers look for, control characters, multi-byte characters and stray bytes.
std::vector<std::string> generated(std::size_t count) {
  static const char* const pieces[] = {
      "a", "z", "A", "Z", "m", "0", "1", "9", ".", " ", "  ", "/", ",", "|", "(", ")", "@", ":", "\n", "\r", "\t",
      "\x01", "\x7f", "TP", "tp", "SL", "target", "PROFIT", "BUY STOP", "sell limit", "http", "REPLY:",
      "\xC3\x9F", "\xC3\xA9", "\xC4\xB1", "\xCF\x82", "\xD9\xA3", "\xC2\xB2", "\xEF\xBC\x95", "\xC2\x85",
      "\xE2\x80\x94", "\xF0\x9F\x91\x8D", "\x80", "\xC3", "\xFF"};
  std::mt19937 random(20240304);  // the same texts on every run
  std::uniform_int_distribution<std::size_t> length(0, 40);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
  std::bernoulli_distribution ascii_only(0.5);
  std::vector<std::string> texts;
  for (std::size_t n = 0; n < count; ++n) {
    std::string text;
    const bool ascii = ascii_only(random);
    for (std::size_t i = length(random); i > 0; --i) {
      const char* p = pieces[piece(random)];
      if (ascii && !is_ascii(p)) continue;
      text += p;
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

std::vector<std::string> all_texts() {
  std::vector<std::string> texts(std::begin(chosen), std::end(chosen));
  for (std::string& text : generated(20000)) texts.push_back(std::move(text));
  return texts;
}

}  // namespace

TEST(FastPaths, DigitAndControlTestsAgreeOnEveryCodePoint) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    ASSERT_EQ(is_digit(c), general_path::is_digit(c)) << "U+" << std::hex << static_cast<std::uint32_t>(c);
    ASSERT_EQ(is_control(c), general_path::is_control(c)) << "U+" << std::hex << static_cast<std::uint32_t>(c);
  }
}

TEST(FastPaths, TextHelpersAgreeWithTheGeneralWay) {
  const std::vector<std::string> texts = all_texts();
  std::size_t ascii = 0;
  for (const std::string& text : texts) {
    ascii += is_ascii(text);
    EXPECT_EQ(is_ascii(text), std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        << text;
    EXPECT_EQ(upper_case(text), general_path::upper_case(text)) << text;
    EXPECT_EQ(number_scan(text), general_path::number_scan(text)) << text;
    EXPECT_EQ(first_digit(text), general_path::first_digit(text)) << text;
    EXPECT_EQ(clean_candidate(text), general_path::clean_candidate(text)) << text;
    const std::string upper = general_path::upper_case(text);
    EXPECT_EQ(remove_target_indexes(upper), general_path::remove_target_indexes(upper)) << upper;
  }
  // Both kinds were met, so each way was taken.
  EXPECT_GT(ascii, 1000u);
  EXPECT_GT(texts.size() - ascii, 1000u);
}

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
