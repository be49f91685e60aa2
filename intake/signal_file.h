#pragma once

#include <string>
#include <string_view>

/// Creates or truncates the file at `path` (UTF-8) and writes the line in one write, with no
/// line end and no byte-order mark (see write_in_place). Throws std::runtime_error naming the
/// file, a link's target and the reason when it cannot be written.
void write_signal_file(const std::string& path, std::string_view line);
