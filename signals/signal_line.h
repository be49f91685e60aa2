// The command lines the expert reads from the signal file: a command literal, the fields joined
// with ",", then "," and the trade id. Fields are never quoted or escaped.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

inline constexpr std::string_view open_command = "/open ";
inline constexpr std::string_view close_command = "/close ";
inline constexpr std::string_view closehalf_command = "/closehalf ";
inline constexpr std::string_view closehalfbe_command = "/closehalfbe ";
inline constexpr std::string_view closepartial_command = "/closepartial ";
inline constexpr std::string_view closepartialbe_command = "/closepartialbe ";
inline constexpr std::string_view update_command = "/update ";
inline constexpr std::string_view breakeven_command = "/breakeven ";
inline constexpr std::string_view delete_command = "/delete ";

/// Every command literal, in the order of the reader rules that write them.
inline constexpr std::string_view command_literals[] = {
    open_command,           close_command,  closehalf_command, closehalfbe_command, closepartial_command,
    closepartialbe_command, update_command, breakeven_command, delete_command};

/// Builds a signal line: `command`, the fields joined with ",", then "," and `trade_id`.
std::string signal_line(std::string_view command, std::initializer_list<std::string_view> fields,
                        std::string_view trade_id);

/// The trade id of a date: decimal whole seconds since the Unix epoch.
std::string trade_id(std::int64_t date);

/// The symbol field of signal line `line`: its first field, which may itself hold commas (a
/// symbol taken unchanged from a post's symbol line), so the fields after it are counted from
/// the end, by the shape of the line's command. Empty for a line of no known command.
std::string_view symbol_field(std::string_view line);

/// `line` with its symbol field replaced by `symbol`, every other field as it was; a line of no
/// known command as it is.
std::string with_symbol(std::string_view line, std::string_view symbol);
