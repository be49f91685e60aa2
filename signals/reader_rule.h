// A reader rule: a condition on the upper-cased text, the console text printed when it holds,
// and the parser that turns the text into a signal line.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

/// A parser: from the (upper-cased or combined) text and the trade id to a signal line.
/// Throws ParseError when it cannot complete.
using Parser = std::string (*)(std::string_view text, std::string_view trade_id);

struct ReaderRule {
  bool (*condition)(std::string_view text);
  std::string_view console_text;
  Parser parser;
};

/// A parser could not complete; what() says why.
class ParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
