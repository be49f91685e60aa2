#include "replay/json_scanner.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <string>

#include "replay/fast_json.h"
#include "replay/recorded_messages.h"

namespace {

/// The error that `scanning` stops with, or "" when none.
template <typename Scanning>
std::string error_of(Scanning scanning) {
  try {
    scanning();
  } catch (const ReplayError& error) {
    return error.what();
  }
  return "";
}

}  // namespace

TEST(JsonScanner, TakesEachValueWholeAndKeepsItsPlace) {
  // A value's end is found by its brackets and strings alone: brackets and quotes inside a
  // string, escapes, and a number or literal that the input's end ends. Columns count characters.
  struct Case {
    std::string input;
    std::string value;
    std::size_t line, column;  // of the byte after the value
  };
  const Case cases[] = {
      {R"(  {"a": "]}\"", "é": [1, {"b": null}]}, 2)", R"({"a": "]}\"", "é": [1, {"b": null}]})", 1, 39},
      {"\n\n [[\"a\"], \"b\\\\\", \"]\"] ]", "[[\"a\"], \"b\\\\\", \"]\"]", 3, 21},
      {"\"x\\\\\" ,", "\"x\\\\\"", 1, 6},
      {"-12.5e3,", "-12.5e3", 1, 8},
      {"\t17}", "17", 1, 4},
      {"true", "true", 1, 5},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.input);
    JsonScan scan{in, "doc.json", {}};
    next_char(scan, "a value");
    take_value(scan, scan.at, "value");
    EXPECT_EQ(scan.value, c.value) << c.input;
    EXPECT_EQ(scan.at.line, c.line) << c.input;
    EXPECT_EQ(scan.at.column, c.column) << c.input;
  }
}

TEST(JsonScanner, ReadsAcrossItsBuffer) {
  // A string longer than the buffer, a character of three bytes across the buffer's end.
  const std::string text = "\"" + std::string(65533, 'x') + "\xE2\x82\xAC\"";
  std::istringstream in(text + " 7");
  JsonScan scan{in, "doc.json", {}};
  next_char(scan, "a value");
  take_value(scan, scan.at, "value");
  EXPECT_EQ(scan.value, text);
  EXPECT_EQ(scan.at.column, 65537u);
  EXPECT_EQ(next_char(scan, "a value"), '7');
  take_value(scan, scan.at, "value");
  EXPECT_EQ(scan.value, "7");
  EXPECT_EQ(scan.at.column, 65539u);
  EXPECT_FALSE(more(scan));
}

TEST(JsonScanner, ErrorsSayWhere) {
  // Text already taken (the head) counts from the first line; the parser's error is placed at
  // its own byte; an input that ends early says which value it cut.
  std::istringstream cut("\"b");
  JsonScan head{cut, "doc.json", "{\n  \"a\": "};
  EXPECT_EQ(error_of([&] {
              next_char(head, "'{'");
              consume(head);
              while (next_char(head, "a key") != '"') consume(head);
              take_value(head, head.at, "key");
              EXPECT_EQ(head.value, "\"a\"");
              consume(head);  // ':'
              next_char(head, "the value of \"a\"");
              take_value(head, head.at, "value");
            }),
            "doc.json:2:10: the file ends early (is it cut short?): expected the end of the value that begins at "
            "line 2, column 8");
  std::istringstream empty("  ");
  JsonScan nothing{empty, "doc.json", {}};
  EXPECT_EQ(error_of([&] { next_char(nothing, "'{'"); }), "doc.json:1:3: the file ends early (is it cut short?): expected '{'");

  // Valid JSON passes, by simdjson and by nlohmann-json alone; invalid JSON fails alike by both.
  FastJson fast;
  for (FastJson* checker : {&fast, static_cast<FastJson*>(nullptr)}) {
    std::istringstream in("[1, {\"é\": \"\\u00e9\"}] [1, 2,\n ] x");
    JsonScan scan{in, "doc.json", {}};
    next_char(scan, "a value");
    EXPECT_EQ(error_of([&] { skip_value(scan, checker); }), "");
    next_char(scan, "a value");
    EXPECT_EQ(error_of([&] { skip_value(scan, checker); }).substr(0, 42), "doc.json:2:2: not valid JSON: syntax error");
  }
}
