/*
 * Applies one slot's rules. A rule counts as set when its key is non-empty, not when its list or
 * value is. ignored_word returns the first listed word found in the text. kept_out tests the
 * allowed list before the blocked one. broker_symbol prefers the map over prefix and suffix.
 * rules_in_force writes its parts in a fixed order, whatever order the rules were set in.
 */
#include "channels/slot_rules.h"

#include <algorithm>

#include "signals/keyword_search.h"
#include "signals/unicode.h"

bool SlotRules::any() const {
  return !symbol_map_key.empty() || !prefix_key.empty() || !suffix_key.empty() || !allowed_key.empty() ||
         !blocked_key.empty() || !ignore_words_key.empty();
}

std::optional<std::string_view> ignored_word(const SlotRules& rules, std::string_view text) {
  // The first word in list order wins. The returned view points into rules.ignore_words, so it is
  // valid only while rules lives.
  for (const std::string& word : rules.ignore_words)
    if (holds(text, word)) return word;
  return std::nullopt;
}

namespace {

bool listed(const std::vector<std::string>& list, const std::string& symbol) {
  // An empty symbol is never listed. With an allowed list it is therefore kept out; with only a
  // blocked list it passes.
  return !symbol.empty() && std::find(list.begin(), list.end(), symbol) != list.end();
}

std::string named(std::string_view symbol) { return symbol.empty() ? "the empty symbol" : std::string(symbol); }

std::string joined(const std::vector<std::string>& list) {
  std::string text;
  // A separator goes in only once the text is non-empty, so the result has no leading ", ".
  for (const std::string& entry : list) text.append(text.empty() ? "" : ", ").append(entry);
  return text;
}

}  // namespace

std::optional<std::string> kept_out(const SlotRules& rules, std::string_view symbol, std::string& by) {
  // With neither list set, `by` is left untouched.
  if (rules.allowed_key.empty() && rules.blocked_key.empty()) return std::nullopt;
  const std::string upper = upper_case(symbol);
  // Lists are compared upper-cased, but the message keeps the symbol as given, e.g. "btcusd is
  // kept out by SYMBOLS_BLOCKED_3".
  if (!rules.allowed_key.empty() && !listed(rules.allowed, upper)) {
    by = rules.allowed_key;
    return named(symbol) + " is not among " + rules.allowed_key;
  }
  if (!rules.blocked_key.empty() && listed(rules.blocked, upper)) {
    by = rules.blocked_key;
    return named(symbol) + " is kept out by " + rules.blocked_key;
  }
  return std::nullopt;
}

std::string broker_symbol(const SlotRules& rules, std::string_view symbol) {
  if (symbol.empty()) return {};
  // Map keys are matched against the upper-cased symbol, and the map's name is returned as
  // written, without prefix or suffix. Otherwise the prefix and suffix wrap the symbol in its
  // given case.
  if (!rules.symbol_map.empty()) {
    const std::string upper = upper_case(symbol);
    for (const SlotRules::Renamed& renamed : rules.symbol_map)
      if (renamed.from == upper) return renamed.to;
  }
  std::string named = rules.prefix;
  named.append(symbol).append(rules.suffix);
  return named;
}

std::string rules_in_force(const SlotRules& rules) {
  std::vector<std::string> parts;
  const auto count = [](std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  if (!rules.symbol_map_key.empty()) parts.push_back(count(rules.symbol_map.size(), "symbol mapped", "symbols mapped"));
  if (!rules.prefix_key.empty()) parts.push_back("prefix \"" + rules.prefix + "\"");
  if (!rules.suffix_key.empty()) parts.push_back("suffix \"" + rules.suffix + "\"");
  if (!rules.allowed_key.empty()) parts.push_back("only " + joined(rules.allowed));
  if (!rules.blocked_key.empty()) parts.push_back("none of " + joined(rules.blocked));
  if (!rules.ignore_words_key.empty()) parts.push_back(count(rules.ignore_words.size(), "word ignored", "words ignored"));
  std::string text;
  for (const std::string& part : parts) text.append(text.empty() ? "" : ", ").append(part);
  return text;
}
