#include "intake/post_edits.h"

#include <vector>

#include "signals/signal_line.h"
#include "signals/unicode.h"

namespace {

// The fields of an /open after its symbol: type, price, sl, tp1, tp2, tp3 (the trade id last).
struct OpenFields {
  std::string_view symbol, type, price, sl, tp1, tp2, tp3;
};

OpenFields fields_of(std::string_view line) {
  OpenFields fields;
  fields.symbol = symbol_field(line);
  std::string_view rest = line.substr(open_command.size() + fields.symbol.size());
  std::vector<std::string_view> after;
  while (!rest.empty() && rest.front() == ',') {
    rest.remove_prefix(1);
    const std::size_t comma = rest.find(',');
    after.push_back(rest.substr(0, comma));
    rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma);
  }
  after.resize(7);
  fields.type = after[0];
  fields.price = after[1];
  fields.sl = after[2];
  fields.tp1 = after[3];
  fields.tp2 = after[4];
  fields.tp3 = after[5];
  return fields;
}

// A level a command can set: it holds a digit and is not the /open's "0" for none.
bool a_value(std::string_view level) { return has_digit(level) && level != "0"; }

std::string shown(std::string_view value) { return value.empty() ? "none" : std::string(value); }

std::string change(const char* what, std::string_view from, std::string_view to) {
  return std::string(what) + " from " + shown(from) + " to " + shown(to);
}

std::string listed(const std::vector<std::string>& changes) {
  std::string text;
  for (std::size_t i = 0; i < changes.size(); ++i)
    text.append(i == 0 ? "" : i + 1 == changes.size() ? " and " : ", ").append(changes[i]);
  return text;
}

}  // namespace

EditVerdict judge_edit(const KeptPost& kept, std::string_view made, std::string_view trade_id) {
  EditVerdict verdict;
  // A link preview loading, or a text still no signal: nothing to say.
  if (kept.open_line.empty() && made.empty()) return verdict;
  if (made == kept.open_line) return verdict;
  verdict.said = true;
  if (kept.open_line.empty()) {
    if (kept.replied) {
      verdict.why = "not written: a reply to the post was handled before it was corrected; the channel has managed the trade "
                    "that the post did not open";
      return verdict;
    }
    verdict.command = EditVerdict::Command::open;
    verdict.line = made;
    return verdict;
  }
  if (made.empty()) {
    verdict.why = "not written: the edit makes the post no signal; no command carries it";
    return verdict;
  }
  const OpenFields was = fields_of(kept.open_line);
  const OpenFields now = fields_of(made);
  // A level without a value ("SL soon", or none at all) is no new level.
  const auto level = [](std::string_view value) { return a_value(value) ? std::string(value) : std::string("none"); };
  const bool sl = now.sl != was.sl;
  const bool tp1 = now.tp1 != was.tp1;
  const bool trade = now.symbol != was.symbol || now.type != was.type || now.price != was.price;
  std::vector<std::string> changes;  // all of them, in the line's order
  if (now.symbol != was.symbol) changes.push_back(change("the symbol", was.symbol, now.symbol));
  if (now.type != was.type) changes.push_back(change("the direction", was.type, now.type));
  if (now.price != was.price) changes.push_back(change("the entry price", was.price, now.price));
  if (sl) changes.push_back("the stop-loss from " + level(was.sl) + " to " + level(now.sl));
  if (tp1) changes.push_back("the first target from " + level(was.tp1) + " to " + level(now.tp1));
  std::vector<std::string> later;  // the second and third targets: no command carries them
  if (now.tp2 != was.tp2) later.push_back(change("the second target", was.tp2, now.tp2));
  if (now.tp3 != was.tp3) later.push_back(change("the third target", was.tp3, now.tp3));
  // Only a new stop-loss or first target of the same trade, each with a value, has a command.
  if (trade || (!sl && !tp1) || (sl && !a_value(now.sl)) || (tp1 && !a_value(now.tp1))) {
    for (std::string& one : later) changes.push_back(std::move(one));
    verdict.why = "not written: the edit changes " + listed(changes) + "; no command carries it";
    return verdict;
  }
  verdict.command = EditVerdict::Command::update;
  if (sl && tp1)
    verdict.line = signal_line(update_command, {now.symbol, "SLTP", now.sl, now.tp1}, trade_id);
  else if (sl)
    verdict.line = signal_line(update_command, {now.symbol, "SL", now.sl}, trade_id);
  else
    verdict.line = signal_line(update_command, {now.symbol, "TP", now.tp1}, trade_id);
  if (!later.empty()) verdict.why = "not carried: " + listed(later) + "; no command changes it";
  return verdict;
}
