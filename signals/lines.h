// Lines of a text and their first words: split at line feeds and single spaces, cut at a parenthesis.
#pragma once

#include <string_view>
#include <vector>

/// Splits at every line feed (a carriage return stays in its line). Always at least one line.
std::vector<std::string_view> split_lines(std::string_view text);

/// The first word of a line: all before its first space (empty when it begins with one).
std::string_view first_word(std::string_view line);

/// The line cut before its first "(" (unchanged when it holds none).
std::string_view cut_before_parenthesis(std::string_view line);
