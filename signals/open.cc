#include "signals/open.h"

#include <algorithm>
#include <string>

#include "signals/keyword_search.h"
#include "signals/lines.h"
#include "signals/signal_line.h"
#include "signals/symbols.h"
#include "signals/target_indexes.h"
#include "signals/unicode.h"

namespace {

// The working fields of one parse, with the values that stand for "not read".
struct OpenFields {
  std::string type;
  std::string price = "0";
  std::string sl = "0";
  std::string tp1 = "0";
  std::string tp2 = "-1";
  std::string tp3 = "-1";
};

// The entry price of a direction line: after its first "@", up to a second "@" or a "(" (a
// remark such as "(risk 2%)" must not add its digits), else the end of the line.
std::string direction_price(std::string_view line, std::size_t line_number) {
  const std::size_t at = line.find('@');
  if (at == std::string_view::npos)
    throw ParseError("line " + std::to_string(line_number) + " holds \"BUY\" or \"SELL\" but no \"@\": " +
                     std::string(line));
  const std::string_view rest = line.substr(at + 1);
  return number_scan(rest.substr(0, std::min(rest.find('@'), rest.find('('))));
}

// The line with every "BUY STOP" and "SELL STOP" taken out: a pending stop order's own line
// names a stop but is no stop-loss line.
std::string without_stop_orders(std::string_view line) {
  std::string rest;
  rest.reserve(line.size());
  for (std::size_t i = 0; i < line.size();) {
    const std::string_view tail = line.substr(i);
    if (tail.starts_with("BUY STOP")) {
      i += 8;
    } else if (tail.starts_with("SELL STOP")) {
      i += 9;
    } else {
      rest.push_back(line[i++]);
    }
  }
  return rest;
}

// Whether the line names a stop-loss: "STOP" or "SL" once the stop orders are out of it. A line
// without " STOP" holds no stop order, so it is searched as it stands.
bool names_stop_loss(std::string_view line, std::uint32_t letters) {
  if (!holds(line, letters, " STOP")) return holds(line, letters, "STOP") || holds(line, letters, "SL");
  return holds_any(without_stop_orders(line), {"STOP", "SL"});
}

// A target line: split at "/" into two or three targets, or else the next open slot takes it.
void read_targets(std::string_view line, OpenFields& f) {
  const std::string targets = remove_target_indexes(cut_before_parenthesis(line));
  const std::string_view rest(targets);
  const std::size_t first_slash = rest.find('/');
  if (first_slash == std::string_view::npos) {
    if (f.tp1 == "0") f.tp1 = number_scan(targets);
    else if (f.tp2 == "-1") f.tp2 = number_scan(targets);
    else if (f.tp3 == "-1") f.tp3 = number_scan(targets);
  } else {
    const std::size_t second_slash = rest.find('/', first_slash + 1);
    const std::string_view first = rest.substr(0, first_slash);
    if (second_slash == std::string_view::npos) {  // two targets
      f.tp1 = number_scan(first);
      f.tp2 = number_scan(rest.substr(first_slash + 1));
    } else if (rest.find('/', second_slash + 1) == std::string_view::npos) {  // three; more are none
      f.tp1 = number_scan(first);
      f.tp2 = number_scan(rest.substr(first_slash + 1, second_slash - first_slash - 1));
      f.tp3 = number_scan(rest.substr(second_slash + 1));
    }
  }
  // An empty first slot stays open for the next target line; a later one counts as filled.
  for (std::string* tp : {&f.tp1, &f.tp2, &f.tp3})
    if (tp->empty()) *tp = "0";
}

}  // namespace

std::string Global_Open(std::string_view text, std::string_view trade_id) {
  OpenFields f;
  // The symbol line's candidate, as symbol_candidate(lines, true) finds it, and whether the text
  // names a pending order (at market otherwise): both are of single lines, so they are noted on
  // the way through the lines rather than in passes of their own.
  std::string_view candidate;
  bool pending = false;
  // The lines as split_lines gives them, taken one by one: only a symbol search needs them all.
  std::size_t n = 0;
  for (std::size_t start = 0, end = 0; end != std::string_view::npos; start = end + 1, ++n) {
    end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Most keywords are missing from most lines; the line's letters tell which need no search.
    const std::uint32_t letters = letters_of(line);
    const bool buy = holds(line, letters, "BUY");
    const bool sell = holds(line, letters, "SELL");
    pending = pending || (buy && (holds(line, letters, "BUY STOP") || holds(line, letters, "BUY LIMIT"))) ||
              (sell && (holds(line, letters, "SELL STOP") || holds(line, letters, "SELL LIMIT")));
    // A link's words (a "buy" in a page name, say) must not set any field.
    if (holds(line, letters, "HTTP")) continue;
    if (line.find('|') != std::string_view::npos) candidate = first_word(line);
    if (buy || sell) {
      f.price = direction_price(line, n + 1);
      if (buy) f.type = "BUY";
      if (sell) f.type = "SELL";
    }
    if ((f.price == "0" || f.price.empty()) && holds(line, letters, "ENTRY")) f.price = number_scan(line);
    if (names_stop_loss(line, letters)) {
      line = cut_before_parenthesis(line);  // still within the letters' line
      f.sl = number_scan(line);
    }
    if (holds(line, letters, "TAKE") || holds(line, letters, "TP") || holds(line, letters, "TARGET")) read_targets(line, f);
  }
  // The symbol line never comes from a link, but the search looks into links too.
  const std::string symbol = resolve_symbol_in(candidate, text);
  if (f.price.empty()) f.price = "0";
  if (!pending) f.price = "0";  // at market
  return signal_line(open_command, {symbol, f.type, f.price, f.sl, f.tp1, f.tp2, f.tp3}, trade_id);
}

const ReaderRule open_rule{
    [](const RuleText& t) { return (t.holds("SELL") || t.holds("BUY")) && !t.holds("CLOSE") && !t.holds("REPORT"); },
    "Received trade signal from: ", Global_Open};
