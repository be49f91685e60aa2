// A slot's own rules, set by the trader: the broker's names for the symbols, the instruments an
// /open may or may not name, and the words that mark a post as no signal. Each is off while its
// setting is unset; unset, a slot's commands are written exactly as the reader rules make them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The rules of one slot, each with the key of the setting that gave it ("SYMBOL_MAP", or the
/// slot's own "SYMBOL_MAP_2"), empty while unset. Symbols and words are held upper-cased, as the
/// reader rules test a text; the broker's names as the trader wrote them.
struct SlotRules {
  struct Renamed {
    std::string from;  ///< a symbol as the rules resolve it
    std::string to;    ///< the broker's name for it
  };
  std::vector<Renamed> symbol_map;
  std::string symbol_map_key;
  std::string prefix, prefix_key;
  std::string suffix, suffix_key;
  std::vector<std::string> allowed;
  std::string allowed_key;
  std::vector<std::string> blocked;
  std::string blocked_key;
  std::vector<std::string> ignore_words;
  std::string ignore_words_key;

  /// True when any of them is set.
  bool any() const;
};

/// The word of IGNORE_WORDS that the post's upper-cased `text` holds (the keyword test of the
/// reader rules: a substring anywhere); nothing when it holds none.
std::optional<std::string_view> ignored_word(const SlotRules& rules, std::string_view text);

/// Why an /open of `symbol` (as the rules resolved it) is not written: "XAUUSD is kept out by
/// SYMBOLS_BLOCKED", "US30 is not among SYMBOLS_ALLOWED_2"; nothing when the lists let it through
/// (or none is set). `by` gets the setting's key.
std::optional<std::string> kept_out(const SlotRules& rules, std::string_view symbol, std::string& by);

/// The broker's name of `symbol`: the map's name for it, else the prefix, the symbol and the
/// suffix; an empty symbol stays empty.
std::string broker_symbol(const SlotRules& rules, std::string_view symbol);

/// What is in force, in a few words for the start's diagnostic line: "3 symbols mapped, suffix
/// \"m\", only EURUSD, GBPUSD, XAUUSD, 2 words ignored"; "" when nothing is set.
std::string rules_in_force(const SlotRules& rules);
