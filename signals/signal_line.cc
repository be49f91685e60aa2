#include "signals/signal_line.h"

#include <algorithm>
#include <cstring>

std::string signal_line(std::string_view command, std::initializer_list<std::string_view> fields,
                        std::string_view trade_id) {
  // Sized once and filled by copies: one per command written, so worth doing without appends.
  std::size_t size = command.size() + std::max<std::size_t>(fields.size(), 1) + trade_id.size();  // and the commas
  for (const auto field : fields) size += field.size();
  std::string line(size, ',');
  char* at = line.data();
  const auto put = [&at](std::string_view piece) {
    if (!piece.empty()) std::memcpy(at, piece.data(), piece.size());
    at += piece.size();
  };
  put(command);
  bool first = true;
  for (const auto field : fields) {
    if (!first) ++at;  // the ',' already there
    put(field);
    first = false;
  }
  ++at;
  put(trade_id);
  return line;
}

std::string trade_id(std::int64_t date) { return std::to_string(date); }
