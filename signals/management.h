// The trade-management commands a reply can give, and the reader rules that select them.
#pragma once

#include <string>
#include <string_view>

#include "signals/reader_rule.h"

/// Each returns its command line for the post of the combined text: the command literal, the
/// symbol resolved from the main part, ",", the trade id. They cannot fail.
std::string Global_Close(std::string_view combined, std::string_view trade_id);
std::string Global_CloseHalf(std::string_view combined, std::string_view trade_id);
std::string Global_CloseHalfBe(std::string_view combined, std::string_view trade_id);
std::string Global_ClosePartial(std::string_view combined, std::string_view trade_id);
std::string Global_ClosePartialBe(std::string_view combined, std::string_view trade_id);
std::string Global_Breakeven(std::string_view combined, std::string_view trade_id);
std::string Global_Delete(std::string_view combined, std::string_view trade_id);

/// Reply rules, each tested on the upper-cased reply text. The two variants of the half and
/// the partial close exclude each other: exactly one fires when the rule holds.
extern const ReaderRule close_rule;
extern const ReaderRule half_close_rule;
extern const ReaderRule half_close_be_rule;
extern const ReaderRule partial_close_rule;
extern const ReaderRule partial_close_be_rule;
extern const ReaderRule breakeven_rule;
extern const ReaderRule delete_rule;
