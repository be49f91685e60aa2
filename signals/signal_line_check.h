// The shape every signal line must have before the expert sees it; shared by the tests and the
// fuzz targets.
#pragma once

#include <string>
#include <string_view>

/// Empty when `line` is a well-formed signal line, else what is wrong with it: an unknown
/// command, a line feed or control character, the wrong number of fields for its command, a
/// trade id that is not plain decimal digits, or a price field that is not digits and points.
std::string signal_line_violation(std::string_view line);
