// Fuzzes the ASCII shortcuts of the text helpers against the general way through ICU, and the
// keyword search against std::string_view::find, on arbitrary bytes: ASCII, other UTF-8, and
// ill-formed text alike. The first byte chooses where a keyword is cut from the rest.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "signals/keyword_search.h"
#include "signals/lines.h"
#include "signals/reader_rule.h"
#include "signals/symbols.h"
#include "signals/target_indexes.h"
#include "signals/unicode.h"

namespace {

[[noreturn]] void differ(const char* what, std::string_view text) {
  std::fprintf(stderr, "%s: the shortcut and the general way differ on %zu bytes\n", what, text.size());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string upper = general_path::upper_case(text);
  if (upper_case(text) != upper) differ("upper_case", text);
  if (number_scan(text) != general_path::number_scan(text)) differ("number_scan", text);
  if (first_digit(text) != general_path::first_digit(text)) differ("first_digit", text);
  if (clean_candidate(text) != general_path::clean_candidate(text)) differ("clean_candidate", text);
  {
    const std::vector<std::string_view> lines = split_lines(upper);
    const std::string_view candidate = symbol_candidate(lines, false);
    if (resolve_symbol(candidate, lines) != general_path::resolve_symbol(candidate, lines)) differ("resolve_symbol", upper);
  }
  if (remove_target_indexes(upper) != general_path::remove_target_indexes(upper)) differ("remove_target_indexes", upper);
  for (std::size_t i = 0; i < text.size();) {
    const int32_t c = next_code_point(text, i);
    if (c >= 0 && (is_digit(static_cast<char32_t>(c)) != general_path::is_digit(static_cast<char32_t>(c)) ||
                   is_control(static_cast<char32_t>(c)) != general_path::is_control(static_cast<char32_t>(c))))
      differ("is_digit or is_control", text);
  }
  // A keyword cut from the text itself, searched for from every place.
  const std::size_t start = upper.empty() ? 0 : data[0] % upper.size();
  const std::string_view keyword = std::string_view(upper).substr(start, data[0] % 13);
  for (std::size_t from = 0; from <= upper.size() + 1; ++from)
    if (find_keyword(upper, keyword, from) != std::string_view(upper).find(keyword, from)) differ("find_keyword", upper);
  const bool found = upper.find(keyword) != std::string::npos;
  if (holds(upper, keyword) != found || (found && (letters_of(keyword) & ~letters_of(upper)) != 0))
    differ("holds or letters_of", upper);
  static constexpr Keyword rule_keywords[] = {"CLOSE", "HALF", "SL", "TP", "STOP LOSS", "BUY", "SELL", "ENTRY"};
  const RuleText rule_text(upper);
  for (const Keyword& k : rule_keywords)
    if (rule_text.holds(k) != holds(upper, k.text)) differ("RuleText::holds", upper);
  return 0;
}
