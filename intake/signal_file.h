#pragma once

#include <string>
#include <string_view>

/// Creates or truncates the file and writes the line in one write, with no line end and no
/// byte-order mark. Throws std::runtime_error naming the file when it cannot be written.
void write_signal_file(const std::string& path, std::string_view line);
