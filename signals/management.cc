/*
 * Turns replies into trade-management command lines. Each rule pairs a condition on the
 * upper-cased reply with a console text and a Global_ function. Every Global_ function goes
 * through management_line, which joins the command, the symbol resolved from the combined text's
 * main part, and the trade id. The close helpers are shared so that each half or partial close
 * splits into a plain rule and a break-even rule on mentions_break_even.
 */
#include "signals/management.h"

#include "signals/combined_text.h"
#include "signals/signal_line.h"
#include "signals/symbols.h"

namespace {

// The symbol comes from the main part, not from the reply: for "GBPUSD | BUY @ 1.25\nREPLY:\nCLOSE
// EURUSD" the tests expect GBPUSD.
std::string management_line(std::string_view command, std::string_view combined, std::string_view trade_id) {
  const std::string symbol = resolve_symbol_of(main_part(combined));
  return signal_line(command, {symbol}, trade_id);
}

bool closes(const RuleText& text) {
  return text.holds("CLOSE") || text.holds("TAKE") || (text.holds("BREAK") && text.holds("EVEN"));
}

// Matching is by substring, so SEVEN holds EVEN and "close half of seven lots" counts as
// break-even.
bool mentions_break_even(const RuleText& text) { return text.holds_any({"ENTRY", "BREAK", "EVEN"}); }

bool half_close(const RuleText& text) { return closes(text) && text.holds("HALF") && !text.holds("IGNORE"); }

bool partial_close(const RuleText& text) { return closes(text) && text.holds("PART") && !text.holds("IGNORE"); }

}  // namespace

std::string Global_Close(std::string_view combined, std::string_view trade_id) {
  return management_line(close_command, combined, trade_id);
}
std::string Global_CloseHalf(std::string_view combined, std::string_view trade_id) {
  return management_line(closehalf_command, combined, trade_id);
}
std::string Global_CloseHalfBe(std::string_view combined, std::string_view trade_id) {
  return management_line(closehalfbe_command, combined, trade_id);
}
std::string Global_ClosePartial(std::string_view combined, std::string_view trade_id) {
  return management_line(closepartial_command, combined, trade_id);
}
std::string Global_ClosePartialBe(std::string_view combined, std::string_view trade_id) {
  return management_line(closepartialbe_command, combined, trade_id);
}
std::string Global_Breakeven(std::string_view combined, std::string_view trade_id) {
  return management_line(breakeven_command, combined, trade_id);
}
std::string Global_Delete(std::string_view combined, std::string_view trade_id) {
  return management_line(delete_command, combined, trade_id);
}

// Needs CLOSE or TAKE itself, unlike closes(), which also accepts BREAK with EVEN; HALF, PART or
// IGNORE anywhere keep it from firing.
const ReaderRule close_rule{
    [](const RuleText& t) { return (t.holds("CLOSE") || t.holds("TAKE")) && !t.holds_any({"HALF", "PART", "IGNORE"}); },
    "Received trade close from: ", Global_Close};

const ReaderRule half_close_rule{
    [](const RuleText& t) { return half_close(t) && !mentions_break_even(t); },
    "Received trade half close from: ", Global_CloseHalf};

const ReaderRule half_close_be_rule{
    [](const RuleText& t) { return half_close(t) && mentions_break_even(t); },
    "Received trade half close and BE from: ", Global_CloseHalfBe};

const ReaderRule partial_close_rule{
    [](const RuleText& t) { return partial_close(t) && !mentions_break_even(t); },
    "Received trade partial close from: ", Global_ClosePartial};

const ReaderRule partial_close_be_rule{
    [](const RuleText& t) { return partial_close(t) && mentions_break_even(t); },
    "Received trade partial close and BE from: ", Global_ClosePartialBe};

const ReaderRule breakeven_rule{
    [](const RuleText& t) {
      // A close word vetoes it, so "move sl to entry and close" goes to close_rule alone.
      return t.holds_any({"MOVE", "SET", "PUT", "SHIFT"}) && (t.holds("SL") || t.holds("STOP LOSS")) &&
             (t.holds("ENTRY") || (t.holds("BREAK") && t.holds("EVEN"))) && !t.holds("CLOSE") && !t.holds("TAKE");
    },
    "Received trade breakeven from: ", Global_Breakeven};

// Tested apart from the close rules, so "close or cancel the order" fires both close and delete.
const ReaderRule delete_rule{[](const RuleText& t) { return t.holds("DELETE") || t.holds("CANCEL"); },
                             "Received trade delete from: ", Global_Delete};
