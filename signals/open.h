// New posts that announce a trade: the open rule and its parser.
#pragma once

#include <string>
#include <string_view>

#include "signals/reader_rule.h"

/// Reads symbol, direction, entry price, stop-loss and up to three targets from the upper-cased
/// post and returns the "/open " line. Throws ParseError for a "BUY"/"SELL" line without "@".
std::string Global_Open(std::string_view text, std::string_view trade_id);

/// Position 1, tested on the upper-cased text of a new post.
extern const ReaderRule open_rule;
