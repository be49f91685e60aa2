// The table of known instruments and the rule that finds the instrument of a post.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

/// The known instruments, in the order that decides ties on one line.
extern const std::array<std::string_view, 50> _Symbols;

/// The symbol-line candidate: the first word of the last line holding "|"; empty without one.
/// With `skip_link_lines`, lines holding "HTTP" give no candidate (the open parser's way).
std::string_view symbol_candidate(const std::vector<std::string_view>& lines, bool skip_link_lines);

/// Resolves the symbol from a candidate and the (upper-cased) lines of the post: the cleaned
/// candidate when it is a table entry, else the last entry found by searching the lines, else
/// the cleaned candidate. Cleaning removes "/", "," and control characters.
std::string resolve_symbol(std::string_view candidate, const std::vector<std::string_view>& lines);

/// resolve_symbol(split_lines(text)), without splitting the text where its candidate is an entry.
std::string resolve_symbol_of(std::string_view text);

/// resolve_symbol(candidate, split_lines(text)), splitting the text only where the candidate is
/// no entry.
std::string resolve_symbol_in(std::string_view candidate, std::string_view text);

/// The candidate without "/", "," and control characters.
std::string clean_candidate(std::string_view candidate);

namespace general_path {
/// clean_candidate without its ASCII shortcut (see text.h).
std::string clean_candidate(std::string_view candidate);
/// resolve_symbol with a plain search of every entry on every line, none ruled out by its
/// letters, and the general clean_candidate.
std::string resolve_symbol(std::string_view candidate, const std::vector<std::string_view>& lines);
}  // namespace general_path

/// resolve_symbol with the candidate taken from all lines, link lines included.
std::string resolve_symbol(const std::vector<std::string_view>& lines);
