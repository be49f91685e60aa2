#include "signals/symbols.h"

#include <algorithm>
#include <cstdint>

#include "signals/keyword_search.h"
#include "signals/lines.h"
#include "signals/unicode.h"

const std::array<std::string_view, 50> _Symbols = {
    "AUDCAD", "AUDCHF", "AUDJPY", "AUDNZD", "AUDUSD", "CADCHF", "CADJPY", "CHFJPY", "EURAUD",
    "EURCAD", "EURCHF", "EURGBP", "EURJPY", "EURNZD", "EURUSD", "EURZAR", "GBPAUD", "GBPCAD",
    "GBPCHF", "GBPJPY", "GBPNZD", "GBPUSD", "GBPZAR", "NZDCAD", "NZDCHF", "NZDJPY", "NZDUSD",
    "USDCAD", "USDCHF", "USDJPY", "USDZAR", "ZARJPY", "AUS200", "GER30",  "NAS100", "US30",
    "XBRUSD", "XNGUSD", "XTIUSD", "GOLD",   "XAUUSD", "XAGUSD", "CRUDE",  "CRUDEOIL", "OIL",
    "BCHUSD", "BTCUSD", "ETHUSD", "LTCUSD", "XRPUSD"};

std::string_view symbol_candidate(const std::vector<std::string_view>& lines, bool skip_link_lines) {
  std::string_view candidate;
  for (const auto line : lines) {
    if (skip_link_lines && holds(line, "HTTP")) continue;
    if (holds(line, "|")) candidate = first_word(line);
  }
  return candidate;
}

// The symbol is the one field taken from free text: a comma would add a field to the command
// and a control character (a carriage return above all) would break the line, so both go with
// the slashes.
std::string clean_candidate(std::string_view candidate) {
  std::string cleaned;
  cleaned.reserve(candidate.size());
  for (std::size_t i = 0; i < candidate.size();) {
    const std::size_t start = i;
    const auto byte = static_cast<unsigned char>(candidate[i]);
    if (byte < 0x80) {  // ASCII fast path: one byte, one character
      ++i;
      if (byte != '/' && byte != ',' && byte >= 0x20 && byte != 0x7F) cleaned.push_back(static_cast<char>(byte));
      continue;
    }
    const int32_t c = next_code_point(candidate, i);
    if (c >= 0 && is_control(static_cast<char32_t>(c))) continue;
    cleaned.append(candidate.substr(start, i - start));
  }
  return cleaned;
}

std::string general_path::clean_candidate(std::string_view candidate) {
  std::string cleaned;
  cleaned.reserve(candidate.size());
  for (std::size_t i = 0; i < candidate.size();) {
    const std::size_t start = i;
    const int32_t c = next_code_point(candidate, i);
    if (c == '/' || c == ',' || (c >= 0 && general_path::is_control(static_cast<char32_t>(c)))) continue;
    cleaned.append(candidate.substr(start, i - start));
  }
  return cleaned;
}

namespace {

bool is_entry(std::string_view cleaned) {
  // The first letters are compared first: most entries differ there.
  return !cleaned.empty() && std::any_of(_Symbols.begin(), _Symbols.end(), [cleaned](std::string_view entry) {
           return entry.size() == cleaned.size() && entry[0] == cleaned[0] && entry == cleaned;
         });
}

// The letters of each entry: an entry can occur on a line only where each of its letters does.
const std::array<std::uint32_t, _Symbols.size()>& entry_letters() {
  static const std::array<std::uint32_t, _Symbols.size()> letters = [] {
    std::array<std::uint32_t, _Symbols.size()> each{};
    for (std::size_t i = 0; i < _Symbols.size(); ++i) each[i] = letters_of(_Symbols[i]);
    return each;
  }();
  return letters;
}

}  // namespace

std::string resolve_symbol(std::string_view candidate, const std::vector<std::string_view>& lines) {
  std::string cleaned = clean_candidate(candidate);
  if (is_entry(cleaned)) return cleaned;
  // Every entry against every line with no early stop: the last hit wins, so the latest line
  // with any entry decides, and on that line the entry latest in the table. An entry with a
  // letter that the line lacks is no hit there, and needs no search.
  const std::array<std::uint32_t, _Symbols.size()>& letters = entry_letters();
  std::string_view found;
  for (const auto line : lines) {
    const std::uint32_t line_letters = letters_of(line);
    for (std::size_t i = 0; i < _Symbols.size(); ++i)
      if ((letters[i] & ~line_letters) == 0 && holds(line, _Symbols[i])) found = _Symbols[i];
  }
  if (!found.empty()) return std::string(found);
  return cleaned;
}

std::string general_path::resolve_symbol(std::string_view candidate, const std::vector<std::string_view>& lines) {
  std::string cleaned = general_path::clean_candidate(candidate);
  if (!cleaned.empty() && std::find(_Symbols.begin(), _Symbols.end(), cleaned) != _Symbols.end()) return cleaned;
  std::string_view found;
  for (const auto line : lines)
    for (const auto entry : _Symbols)
      if (line.find(entry) != std::string_view::npos) found = entry;
  if (!found.empty()) return std::string(found);
  return cleaned;
}

std::string resolve_symbol(const std::vector<std::string_view>& lines) {
  return resolve_symbol(symbol_candidate(lines, false), lines);
}

std::string resolve_symbol_of(std::string_view text) {
  // The candidate as symbol_candidate finds it: the first word of the last line holding "|",
  // which is the line of the last "|".
  std::string_view candidate;
  std::size_t bar = std::string_view::npos;  // the last "|", found forwards: there are few, and memchr is quick
  for (std::size_t at = text.find('|'); at != std::string_view::npos; at = text.find('|', at + 1)) bar = at;
  if (bar != std::string_view::npos) {
    const std::size_t line_feed = text.rfind('\n', bar);
    const std::size_t start = line_feed == std::string_view::npos ? 0 : line_feed + 1;
    const std::size_t end = text.find('\n', bar);
    candidate = first_word(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
  }
  return resolve_symbol_in(candidate, text);
}

std::string resolve_symbol_in(std::string_view candidate, std::string_view text) {
  std::string cleaned = clean_candidate(candidate);
  if (is_entry(cleaned)) return cleaned;
  return resolve_symbol(candidate, split_lines(text));
}
