// The index of a target label ("TP1", "TARGET 2: ..."), which the parsers must not take for a
// price.
#pragma once

#include <string>
#include <string_view>

/// Removes every target index from a line: a digit 1 to 9 that follows "TP", "TARGET" or
/// "PROFIT" directly or after spaces, and is not itself followed by a digit or a point.
/// "TP1 23.9" -> "TP 23.9", "TP 1: 1.5" -> "TP : 1.5"; "TP 12" and "TP 1.0850" stay.
std::string remove_target_indexes(std::string_view line);

/// The same without its ASCII shortcut: the character after a digit always through ICU. The tests
/// and the fuzz target hold the two to the same results.
namespace general_path {
std::string remove_target_indexes(std::string_view line);
}  // namespace general_path
