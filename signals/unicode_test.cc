// The Unicode helpers, and their ASCII shortcuts against the general way through ICU: on every
// code point, and on the chosen and generated texts.
#include "signals/unicode.h"

#include <gtest/gtest.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "testing/fast_path_texts.h"
#include "signals/symbols.h"
#include "signals/target_indexes.h"

TEST(UpperCase, IsFullUnicodeUpperCasing) {
  EXPECT_EQ(upper_case("eurusd | buy @ 1.1"), "EURUSD | BUY @ 1.1");
  EXPECT_EQ(upper_case("straße"), "STRASSE");  // one character becomes two
  EXPECT_EQ(upper_case("ﬁx"), "FIX");          // a ligature becomes two letters
  EXPECT_EQ(upper_case("çà été"), "ÇÀ ÉTÉ");
  EXPECT_EQ(upper_case("line\r\nnext"), "LINE\r\nNEXT");
  EXPECT_EQ(upper_case(""), "");
  const std::string long_text(5000, 'x');
  EXPECT_EQ(upper_case(long_text), std::string(5000, 'X'));
  const std::string sharp_s = [] { std::string s; for (int i = 0; i < 1000; ++i) s += "ß"; return s; }();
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
  EXPECT_FALSE(has_digit("TP."));
  EXPECT_FALSE(has_digit("½"));
}


TEST(FastPaths, DigitAndControlTestsAgreeOnEveryCodePoint) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    ASSERT_EQ(is_digit(c), general_path::is_digit(c)) << "U+" << std::hex << static_cast<std::uint32_t>(c);
    ASSERT_EQ(is_control(c), general_path::is_control(c)) << "U+" << std::hex << static_cast<std::uint32_t>(c);
  }
}

TEST(FastPaths, UpperCasingAgreesOnEveryCodePoint) {
  // Each character alone and between lower-case letters, which the shortcut maps itself.
  for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string text = "a";
    char bytes[4];
    std::size_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, static_cast<UChar32>(c));
    text.append(bytes, length).append("z");
    ASSERT_EQ(upper_case(text), general_path::upper_case(text)) << "U+" << std::hex << static_cast<std::uint32_t>(c);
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
