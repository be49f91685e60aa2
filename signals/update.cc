#include "signals/update.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "signals/combined_text.h"
#include "signals/keyword_search.h"
#include "signals/lines.h"
#include "signals/signal_line.h"
#include "signals/symbols.h"
#include "signals/target_indexes.h"
#include "signals/unicode.h"

namespace {

// Walks the occurrences of a keyword along a line: the last one that begins before a position.
// Positions only grow from word to word, so one line costs one pass.
struct LastBefore {
  std::string_view line;
  std::string_view keyword;
  std::size_t next = find_keyword(line, keyword);  // the first occurrence not yet passed
  std::size_t last = std::string_view::npos;       // the one before it
  std::size_t at(std::size_t position) {
    while (next != std::string_view::npos && next < position) {
      last = next;
      next = find_keyword(line, keyword, next + 1);
    }
    return last;
  }
};

struct Levels {
  std::optional<std::string> sl;
  std::optional<std::string> tp;
};

// Reads the values of one line (already cut before "(" and without target indexes). On a line
// naming both levels, a number belongs to the keyword written last before it, so that
// "SL 1.05 TP 1.25" does not send 1.25 as the stop-loss; a number ahead of both sets both.
void read_line(std::string_view line, Levels& levels) {
  const bool names_sl = holds(line, "SL");
  const bool names_tp = holds(line, "TP");
  if (!names_sl && !names_tp) return;
  LastBefore last_sl{line, "SL"};
  LastBefore last_tp{line, "TP"};
  // Word by word at single spaces, without a list of them: a long line stays one cheap pass.
  for (std::size_t word_start = 0; word_start <= line.size();) {
    const std::size_t word_end = std::min(line.find(' ', word_start), line.size());
    const std::string_view word = line.substr(word_start, word_end - word_start);
    const std::size_t digit = first_digit(word);
    if (digit != std::string_view::npos) {
      const std::string value = number_scan(word);
      bool sets_sl = names_sl;
      bool sets_tp = names_tp;
      if (names_sl && names_tp) {
        const std::size_t p = word_start + digit;
        const std::size_t sl_at = last_sl.at(p);
        const std::size_t tp_at = last_tp.at(p);
        constexpr auto none = std::string_view::npos;
        if (sl_at != none || tp_at != none) {
          sets_sl = tp_at == none || (sl_at != none && sl_at > tp_at);
          sets_tp = !sets_sl;
        }
      }
      if (sets_sl) levels.sl = value;
      if (sets_tp) levels.tp = value;
    }
    word_start = word_end + 1;
  }
}

}  // namespace

std::string Global_Update(std::string_view combined, std::string_view trade_id) {
  const std::string symbol = resolve_symbol_of(main_part(combined));

  // Remarks in parentheses ("(tp unchanged)", "(50 pips)") are not instructions: they neither
  // decide the kind nor give a value.
  std::vector<std::string_view> lines = split_lines(reply_part(combined));
  bool names_sl = false;
  bool names_tp = false;
  for (std::string_view& line : lines) {
    line = cut_before_parenthesis(line);
    names_sl = names_sl || holds(line, "SL");
    names_tp = names_tp || holds(line, "TP");
  }
  if (!names_sl && !names_tp)
    throw ParseError("update names neither \"SL\" nor \"TP\" in its reply part");

  Levels levels;
  // The index of a label such as TP2 is no level.
  for (const std::string_view line : lines) read_line(remove_target_indexes(line), levels);

  if (names_sl && !levels.sl)
    throw ParseError("update without a stop-loss value: no line holding \"SL\" has a word with a digit");
  if (names_tp && !levels.tp)
    throw ParseError("update without a take-profit value: no line holding \"TP\" has a word with a digit");
  if (names_sl && names_tp) return signal_line(update_command, {symbol, "SLTP", *levels.sl, *levels.tp}, trade_id);
  if (names_sl) return signal_line(update_command, {symbol, "SL", *levels.sl}, trade_id);
  return signal_line(update_command, {symbol, "TP", *levels.tp}, trade_id);
}

const ReaderRule update_rule{
    [](const RuleText& t) {
      return t.holds_any({"SET", "MOVE", "SHIFT"}) && (t.holds("SL") || t.holds("TP")) &&
             !t.holds_any({"ENTRY", "BREAK", "CLOSE", "HIT", "REACHED"});
    },
    "Received trade update from: ", Global_Update};
