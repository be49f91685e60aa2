#include "signals/management.h"

#include "signals/signal_line.h"
#include "signals/symbols.h"
#include "signals/text.h"

namespace {

std::string management_line(std::string_view command, std::string_view combined, std::string_view trade_id) {
  const std::string symbol = resolve_symbol_of(main_part(combined));
  return signal_line(command, {symbol}, trade_id);
}

bool closes(std::string_view text) {
  return holds(text, "CLOSE") || holds(text, "TAKE") || (holds(text, "BREAK") && holds(text, "EVEN"));
}

bool mentions_break_even(std::string_view text) { return holds_any(text, {"ENTRY", "BREAK", "EVEN"}); }

bool half_close(std::string_view text) { return closes(text) && holds(text, "HALF") && !holds(text, "IGNORE"); }

bool partial_close(std::string_view text) { return closes(text) && holds(text, "PART") && !holds(text, "IGNORE"); }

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

const ReaderRule close_rule{
    [](std::string_view t) {
      return (holds(t, "CLOSE") || holds(t, "TAKE")) && !holds_any(t, {"HALF", "PART", "IGNORE"});
    },
    "Received trade close from: ", Global_Close};

const ReaderRule half_close_rule{
    [](std::string_view t) { return half_close(t) && !mentions_break_even(t); },
    "Received trade half close from: ", Global_CloseHalf};

const ReaderRule half_close_be_rule{
    [](std::string_view t) { return half_close(t) && mentions_break_even(t); },
    "Received trade half close and BE from: ", Global_CloseHalfBe};

const ReaderRule partial_close_rule{
    [](std::string_view t) { return partial_close(t) && !mentions_break_even(t); },
    "Received trade partial close from: ", Global_ClosePartial};

const ReaderRule partial_close_be_rule{
    [](std::string_view t) { return partial_close(t) && mentions_break_even(t); },
    "Received trade partial close and BE from: ", Global_ClosePartialBe};

const ReaderRule breakeven_rule{
    [](std::string_view t) {
      return holds_any(t, {"MOVE", "SET", "PUT", "SHIFT"}) && (holds(t, "SL") || holds(t, "STOP LOSS")) &&
             (holds(t, "ENTRY") || (holds(t, "BREAK") && holds(t, "EVEN"))) && !holds(t, "CLOSE") &&
             !holds(t, "TAKE");
    },
    "Received trade breakeven from: ", Global_Breakeven};

const ReaderRule delete_rule{[](std::string_view t) { return holds(t, "DELETE") || holds(t, "CANCEL"); },
                             "Received trade delete from: ", Global_Delete};
