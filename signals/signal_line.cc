#include "signals/signal_line.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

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

namespace {

// Where the symbol field of `line` begins and ends; both 0 for a line of no known command.
std::pair<std::size_t, std::size_t> symbol_span(std::string_view line) {
  std::string_view command;
  for (const auto literal : command_literals)
    if (line.substr(0, literal.size()) == literal) command = literal;
  if (command.empty()) return {0, 0};
  std::vector<std::size_t> commas;
  for (std::size_t at = command.size(); (at = line.find(',', at)) != std::string_view::npos; ++at) commas.push_back(at);
  // The fields after the symbol never hold a comma: they are counted from the end.
  std::size_t after = 1;  // the trade id
  if (command == open_command) after = 7;
  if (command == update_command) {
    // The kind stands third from the end, or fourth for SLTP (its values are digits and points).
    const std::size_t n = commas.size();
    const std::string_view kind = n >= 3 ? line.substr(commas[n - 3] + 1, commas[n - 2] - commas[n - 3] - 1) : "";
    after = kind == "SL" || kind == "TP" ? 3 : 4;
  }
  if (commas.size() < after) return {command.size(), command.size()};
  return {command.size(), commas[commas.size() - after]};
}

}  // namespace

std::string_view symbol_field(std::string_view line) {
  const auto [begin, end] = symbol_span(line);
  return line.substr(begin, end - begin);
}

std::string with_symbol(std::string_view line, std::string_view symbol) {
  const auto [begin, end] = symbol_span(line);
  if (begin == 0) return std::string(line);  // no command's line
  std::string changed;
  changed.reserve(line.size() - (end - begin) + symbol.size());
  changed.append(line.substr(0, begin)).append(symbol).append(line.substr(end));
  return changed;
}
