// The combined text of a reply: the upper-cased text of the answered message, a line feed,
// "REPLY:", a line feed, and the upper-cased reply. The reply rules' parsers read the symbol
// from the answered message and the change from the reply; this is where both parts are told
// apart, and the one place that knows the form.
#pragma once

#include <string>
#include <string_view>

/// The combined text of `answered` (the answered message's upper-cased text) and `reply` (the
/// reply's), built in the string of `answered`: one append, no copy of the answered text.
std::string combined_text(std::string answered, std::string_view reply);

/// The main part of a combined text: everything before its first "REPLY:".
std::string_view main_part(std::string_view combined);

/// The reply part of a combined text: after the first "REPLY:" up to a second one or the end.
std::string_view reply_part(std::string_view combined);
