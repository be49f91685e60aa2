#include "signals/combined_text.h"

#include "signals/keyword_search.h"

namespace {
// The marker on a line of its own between the two texts; the parts are found by the marker alone.
constexpr std::string_view marker_line = "\nREPLY:\n";
constexpr std::string_view reply_marker = marker_line.substr(1, marker_line.size() - 2);
}  // namespace

std::string combined_text(std::string answered, std::string_view reply) {
  answered.append(marker_line).append(reply);
  return answered;
}

std::string_view main_part(std::string_view combined) {
  return combined.substr(0, find_keyword(combined, reply_marker));
}

std::string_view reply_part(std::string_view combined) {
  const std::size_t first = find_keyword(combined, reply_marker);
  if (first == std::string_view::npos) return {};
  const std::string_view rest = combined.substr(first + reply_marker.size());
  return rest.substr(0, find_keyword(rest, reply_marker));
}
