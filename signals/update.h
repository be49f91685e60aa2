// Replies that set or move the stop-loss or take-profit: the update rule and its parser.
#pragma once

#include <string>
#include <string_view>

#include "signals/reader_rule.h"

/// Returns the "/update " line for the combined text. Throws ParseError when a needed value is
/// missing or the reply part names neither "SL" nor "TP".
std::string Global_Update(std::string_view combined, std::string_view trade_id);

/// Position 5, tested on the upper-cased reply text.
extern const ReaderRule update_rule;
