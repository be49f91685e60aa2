#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// Creates or truncates the file at `path` (UTF-8) and writes the line in one write, with no
/// line end and no byte-order mark (see write_in_place). Throws std::runtime_error naming the
/// file, a link's target and the reason when it cannot be written.
void write_signal_file(const std::string& path, std::string_view line);

/// The path of the signal file `name` in `folder` (both UTF-8): the name alone for an empty
/// folder (the working folder), else the two joined by the system's separator.
std::string signal_file_path(const std::string& folder, std::string_view name);

/// The file name of slot `slot`'s signal file, counted from 1: "CHANNEL_01.txt" (signalFile1),
/// "CHANNEL_02.txt", ..., "CHANNEL_10.txt", ...
std::string signal_file_name(std::size_t slot);
