#include "signals/signal_line.h"

std::string signal_line(std::string_view command, std::initializer_list<std::string_view> fields,
                        std::string_view trade_id) {
  std::size_t size = command.size() + fields.size() + trade_id.size();
  for (const auto field : fields) size += field.size();
  std::string line;
  line.reserve(size);
  line += command;
  bool first = true;
  for (const auto field : fields) {
    if (!first) line += ',';
    line += field;
    first = false;
  }
  line += ',';
  line += trade_id;
  return line;
}

std::string trade_id(std::int64_t date) { return std::to_string(date); }
