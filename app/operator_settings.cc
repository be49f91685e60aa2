/*
 * Reads each program's settings through one lookup, checks each, and gathers them into one
 * OperatorSettings, stopping the start with a single runtime_error line for the first bad or
 * missing value. A constant table lists rows of settings, which programs read each row, a reader
 * function and a --help phrase. read_operator_settings walks that table in order, so rows that
 * depend on the slots come after the row that sets them, and it ends by placing each slot's signal
 * file in the chosen folder. The readers share a Source that carries the lookup, every variable
 * name seen and where values were looked for. operator_settings puts the process environment ahead
 * of the settings file, whose keys are kept only when is_setting_name accepts them.
 */
#include "app/operator_settings.h"

#include <array>
#include <charconv>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/environment.h"
#include "platform/utf8_path.h"
#include "settings.h"
#include "signals/unicode.h"

namespace {

using Lookup = EnvironmentLookup;



// Where the settings come from: their values, and the names of every variable set (for the
// checks of the keys that name a slot).
struct Source {
  // Held by reference: a Source lives only for one read_operator_settings call and must not
  // outlive the lookup it was built from.
  const Lookup& lookup;
  // Only check_slot_keys reads this; when it is empty, as with the default of
  // read_operator_settings, no slot's own key is checked at all.
  std::span<const std::string> names;
  const SettingsPlaces* places;  // where they were looked for; none: the environment and the file
};

// The value of a setting, nothing when it is unset or empty (an empty one counts as unset).
std::optional<std::string> given(const Lookup& lookup, const char* name) {
  std::optional<std::string> value = lookup(name);
  // An empty value is dropped here, so every reader below treats an empty setting exactly as an
  // unset one.
  if (!value || value->empty()) return std::nullopt;
  return value;
}

// A needed setting without a value, and why: the places the operator may have meant to set it.
std::string not_set(const Source& source, const char* name) { return std::string(name) + " " + unset_reason(name, source.places); }

// Marked noreturn, so each caller can dereference the optional it just refused on without a
// further check.
[[noreturn]] void refuse(const std::string& line) { throw std::runtime_error(line); }

// Written as a positive whole number is: digits only, no sign, no leading zero (whatever its size).
bool written_as_number(std::string_view text) {
  // Unlike plain_number it sets no upper limit, which lets a caller tell a number too large from
  // text written wrong: "99999999999999999999" passes here although plain_number gives nothing for
  // it.
  return !text.empty() && text[0] >= '1' && text[0] <= '9' && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A positive whole number as an operator writes one: digits only, no sign, no leading zero.
std::optional<std::int64_t> plain_number(std::string_view text) {
  if (text.empty() || text[0] < '1' || text[0] > '9') return std::nullopt;
  std::int64_t value = 0;
  // from_chars fails with result_out_of_range past the int64 maximum and stops at the first
  // non-digit; either case gives nothing, as does a trailing character such as the space in "30 ".
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// ---- TELEGRAM_API_ID, TELEGRAM_API_HASH ----

constexpr const char* id_variable = "TELEGRAM_API_ID";
constexpr const char* hash_variable = "TELEGRAM_API_HASH";
constexpr const char* where_to_get = " (shown for your application at https://my.telegram.org)";

// For "2147483648", plain_number gives the value but it exceeds the int32 maximum, so nothing is
// returned; read_credentials then calls it out of range because the text is still written as a
// number.
std::optional<std::int32_t> positive_int32(const std::string& text) {
  const std::optional<std::int64_t> value = plain_number(text);
  if (!value || *value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

// Exactly 32 characters, each a digit or a lowercase a to f; capitals are refused, not folded.
bool is_api_hash(const std::string& text) {
  if (text.size() != 32) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Checks the id fully before looking at the hash, so a case with both wrong reports the id. Zero,
// signs, blanks and leading zeros all end as malformed; only digit strings beyond the int32 range
// are out of range. No message about the hash quotes its value.
void read_credentials(const Source& source, OperatorSettings& settings) {
  const Lookup& lookup = source.lookup;
  const std::optional<std::string> id_text = given(lookup, id_variable);
  if (!id_text)
    refuse(not_set(source, id_variable) + "; expected the api_id of your Telegram application" + where_to_get +
           ", a positive whole number");
  const std::optional<std::int32_t> api_id = positive_int32(*id_text);
  // "2147483648" and "99999999999999999999" both reach here: neither fits an int32, but each is
  // still written as a number.
  if (!api_id && written_as_number(*id_text))
    refuse(std::string(id_variable) + " is out of range; expected the api_id of your Telegram application" + where_to_get +
           ", a whole number from 1 to 2147483647");
  if (!api_id)
    refuse(std::string(id_variable) + " is malformed; expected a positive whole number without sign, spaces or leading zero, "
           "such as 1234567");
  const std::optional<std::string> hash = given(lookup, hash_variable);
  if (!hash)
    refuse(not_set(source, hash_variable) + "; expected the api_hash of your Telegram application" + where_to_get +
           ", 32 lowercase hexadecimal characters");
  if (!is_api_hash(*hash))
    refuse(std::string(hash_variable) + " is malformed; expected 32 lowercase hexadecimal characters (0-9, a-f); its value is not shown");
  // Reached only with both values checked; the hash is kept exactly as given.
  settings.credentials = {*api_id, *hash};
}

// ---- TELEGRAM_PROXY ----

void read_proxy(const Source& source, OperatorSettings& settings) {
  const Lookup& lookup = source.lookup;
  // Unset or empty leaves proxy empty, meaning a direct connection; any other text, even a lone
  // space, goes to parse_proxy_setting, which decides whether it is a proxy.
  if (const std::optional<std::string> value = given(lookup, "TELEGRAM_PROXY")) settings.proxy = parse_proxy_setting(*value);
}

// ---- SIGNAL_FILES_DIR ----

constexpr const char* folder_variable = "SIGNAL_FILES_DIR";

// Unset leaves signal_files_folder empty, so the signal files stay in the working folder.
void read_signal_files_folder(const Source& source, OperatorSettings& settings) {
  const Lookup& lookup = source.lookup;
  const std::optional<std::string> folder = given(lookup, folder_variable);
  if (!folder) return;
  // The setting is UTF-8 text; converting through path_of_utf8 keeps a folder outside ASCII
  // usable, while the setting's own text is what is stored and quoted in messages.
  const std::filesystem::path path = path_of_utf8(*folder);
  std::error_code error;
  // The error_code overload reports a missing path as a status instead of throwing, so the checks
  // below can word the refusal themselves.
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  const std::string named = std::string(folder_variable) + ": \"" + *folder + "\"";
  // Checked at the start: otherwise the first signal would be the first to fail.
  if (!std::filesystem::exists(status) && (*folder)[0] == '~')
    refuse(named + " does not exist; a ~ is the shell's, which the reader never sees: write the whole path, such as "
           "/home/ann/.wine/drive_c/Program Files (x86)/MetaTrader 4/MQL4/Files");
  // Tested before is_directory: a missing path is also no directory and would otherwise get the
  // wrong message.
  if (!std::filesystem::exists(status))
    refuse(named + " does not exist; expected the folder the signal files are written into, such as the terminal's MQL4/Files");
  if (!std::filesystem::is_directory(status))
    refuse(named + " is no folder; expected the folder the signal files are written into, such as the terminal's MQL4/Files");
  // Stored as written, not made absolute: "." stays ".".
  settings.signal_files_folder = *folder;
}

// ---- CHANNELS, or CHANNEL_ID and CHANNEL_NAME ----

constexpr const char* list_variable = "CHANNELS";
constexpr const char* id_of_one = "CHANNEL_ID";
constexpr const char* name_of_one = "CHANNEL_NAME";
constexpr const char* what_an_id_is =
    "a positive whole number without sign or prefix (the channel's number without the -100 that some tools show)";

// Only spaces and tabs are trimmed; other whitespace such as a carriage return stays part of the
// text.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A channel's id: the bare number its messages carry.
std::optional<std::int64_t> channel_id(std::string_view text) { return plain_number(text); }

// "id=name;id=name", slot 1 first. An entry splits at its first "=", so a name may hold "="; an
// empty entry (a ";" at the end) is no slot.
Slots channel_list(const std::string& value) {
  // Walks the value one ';'-delimited piece at a time. The entry number in each message counts
  // only non-empty entries, so in "1=A;;Gold Room" the bad one is called entry 2.
  Slots channels;
  std::string_view rest = value;
  while (true) {
    const std::size_t end = rest.find(';');
    const std::string_view entry = trimmed(rest.substr(0, end));
    if (!entry.empty()) {
      const std::string named =
          std::string(list_variable) + " entry " + std::to_string(channels.size() + 1) + " '" + std::string(entry) + "'";
      const std::size_t split = entry.find('=');
      if (split == std::string_view::npos) refuse(named + " has no '='; write each channel as id=name, separated by ';'");
      // Only the id side is trimmed here; since the whole entry was trimmed already, the name
      // keeps only blanks right after the '=', and " 7 =Gold Room" gives id 7 and name "Gold
      // Room".
      const std::optional<std::int64_t> id = channel_id(trimmed(entry.substr(0, split)));
      if (!id) refuse(named + ": the id must be " + what_an_id_is);
      const std::string_view name = entry.substr(split + 1);
      // A name of blanks only, as in "8= ", counts as empty; trimming the entry already dropped
      // those blanks, so the message quotes "8=".
      if (trimmed(name).empty()) refuse(named + " has an empty name; expected id=name, the name as the console lines show it");
      // Compares against every slot added so far; a repeat names the earlier slot's number.
      for (const Slot& slot : channels)
        if (slot.id == *id)
          refuse(named + " repeats the id " + std::to_string(*id) + " of entry " + std::to_string(slot.number) +
                 "; each channel is watched once");
      channels.add({*id, std::string(name), ""});
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  // Checked after the loop, so a value of separators alone such as ";;" is refused here and not as
  // a bad entry.
  if (channels.empty()) refuse(std::string(list_variable) + " names no channel; expected id=name entries separated by ';'");
  // The count is checked only after every entry has passed its own checks, so a long list that
  // holds a bad entry reports that entry first.
  if (channels.size() > most_channels)
    refuse(std::string(list_variable) + " names " + std::to_string(channels.size()) + " channels; at most " +
           std::to_string(most_channels) + " can be watched");
  return channels;
}

// Takes one of four forms: CHANNELS alone; CHANNEL_ID with CHANNEL_NAME; CHANNEL_NAME alone, which
// renames the built-in channel; or nothing, which gives the built-in slot. CHANNELS together with
// either single key is refused, even when they would agree.
void read_channels(const Source& source, OperatorSettings& settings) {
  const Lookup& lookup = source.lookup;
  const std::optional<std::string> list = given(lookup, list_variable);
  const std::optional<std::string> id_text = given(lookup, id_of_one);
  const std::optional<std::string> name = given(lookup, name_of_one);
  Slots channels;
  if (list) {
    if (id_text || name)
      refuse(std::string("both ") + list_variable + " and " + id_of_one + "/" + name_of_one +
             " are set; give one form only: CHANNELS='id=name;id=name' for one or several channels, or CHANNEL_ID and "
             "CHANNEL_NAME for one");
    channels = channel_list(*list);
  } else if (id_text) {
    // The single id is trimmed like an entry's id and must then pass the same rules.
    const std::optional<std::int64_t> id = channel_id(trimmed(*id_text));
    if (!id) refuse(std::string(id_of_one) + " '" + *id_text + "' must be " + what_an_id_is);
    // The id is checked before the name, so a bad id is reported even when the name is missing
    // too.
    if (!name) refuse(not_set(source, name_of_one) + "; expected the channel's name for the console lines, as CHANNEL_NAME='Kestrave VIP'");
    channels = {{*id, *name, ""}};
  } else if (name) {
    // The built-in channel under a name of the operator's.
    channels = {{idChannel1, *name, ""}};
  } else {
    channels = {{idChannel1, std::string(nameChannel1), ""}};
  }
  // Replaces the built-in slots that read_operator_settings started with.
  settings.slots = std::move(channels);
}

// ---- SIGNAL_FILE_HANDOFF, SIGNAL_MAX_AGE ----

// Whole seconds from `least` to `most`; unset, empty or 0: none.
std::chrono::seconds seconds_setting(const Lookup& lookup, const char* name, std::int64_t least, std::int64_t most,
                                     const char* example) {
  const std::optional<std::string> text = given(lookup, name);
  // "0" is caught before plain_number, which would refuse it for its leading zero; "030" still
  // ends as malformed.
  if (!text || *text == "0") return std::chrono::seconds{0};
  const std::optional<std::int64_t> value = plain_number(*text);
  // Example: SIGNAL_FILE_HANDOFF=5000 parses, exceeds 3600 and is out of range; "30s" fails
  // plain_number and, not being written as a number, is malformed.
  if (!value || *value < least || *value > most)
    refuse(std::string(name) + " '" + *text + "' is " + (written_as_number(*text) ? "out of range" : "malformed") +
           "; expected a whole number of seconds from " + std::to_string(least) + " to " + std::to_string(most) +
           " (such as " + example + "), or 0 for none");
  return std::chrono::seconds{*value};
}

void read_handoff(const Source& source, OperatorSettings& settings) {
  const Lookup& lookup = source.lookup;
  settings.handoff = seconds_setting(lookup, "SIGNAL_FILE_HANDOFF", 1, 3600, "30");
}

// Unlike the handoff, the least non-zero window is 60 seconds, so "59" is refused while "0" turns
// following edits off.
void read_edits(const Source& source, OperatorSettings& settings) {
  settings.edits = seconds_setting(source.lookup, "SIGNAL_EDITS", 60, 24 * 3600, "3600");
}

// At most a week, 604800 seconds; anything from 1 to 59 is refused as out of range.
void read_max_age(const Source& source, OperatorSettings& settings) {
  const Lookup& lookup = source.lookup;
  settings.max_age = seconds_setting(lookup, "SIGNAL_MAX_AGE", 60, 7 * 24 * 3600, "600");
}

// ---- the slots' own rules ----

constexpr const char* map_variable = "SYMBOL_MAP";
constexpr const char* prefix_variable = "SYMBOL_PREFIX";
constexpr const char* suffix_variable = "SYMBOL_SUFFIX";
constexpr const char* allowed_variable = "SYMBOLS_ALLOWED";
constexpr const char* blocked_variable = "SYMBOLS_BLOCKED";
constexpr const char* ignore_variable = "IGNORE_WORDS";
// Each for every slot, and for one slot with its number after a "_": SYMBOL_MAP_2.
constexpr std::string_view per_slot[] = {map_variable, prefix_variable, suffix_variable,
                                         allowed_variable, blocked_variable, ignore_variable};

// The setting of `name` that a slot's own value belongs to, and the slot's part of the name
// ("SYMBOL_MAP_2": SYMBOL_MAP and "2"); nothing for any other name.
std::optional<std::pair<std::string_view, std::string_view>> slot_key(std::string_view name) {
  // The name must be longer than the setting plus its '_', so "SYMBOL_MAP_" with nothing after is
  // no slot key, and "SYMBOL_MAPS" fails the '_' test. The part after the '_' comes back
  // unchecked: "SYMBOL_MAP_x" is still a key, which check_slot_keys refuses.
  for (const std::string_view setting : per_slot)
    if (name.size() > setting.size() + 1 && name.substr(0, setting.size()) == setting && name[setting.size()] == '_')
      return std::pair{setting, name.substr(setting.size() + 1)};
  return std::nullopt;
}

// A slot's own key must name one of the slots: a key the reader would never read is refused
// rather than left without a word, in the environment and in the file alike. An empty one is
// unset, as every setting.
void check_slot_keys(const Source& source, std::size_t slots) {
  // Runs over every name set anywhere, not only those a slot would read, so a key for slot 3 with
  // two slots is caught. Names whose value is empty are skipped, so "SYMBOL_MAP_9=" passes.
  for (const std::string& name : source.names) {
    const auto key = slot_key(name);
    if (!key || !given(source.lookup, name.c_str())) continue;
    const std::optional<std::int64_t> number = plain_number(key->second);
    // The number part must pass plain_number, so "01" and "0" are refused just like a number past
    // the last slot.
    if (number && *number >= 1 && static_cast<std::size_t>(*number) <= slots) continue;
    refuse(name + " names no slot: a slot's own " + std::string(key->first) + " takes the slot's number after the _, " +
           (slots == 1 ? std::string("1 for the one slot") : "1 to " + std::to_string(slots) + " as CHANNELS orders the slots") +
           ", with no leading zero");
  }
}

// The entries of a list setting, split at ";", each without the spaces at either end; empty
// entries (a ";" at the end) left out.
std::vector<std::string> entries_of(const std::string& value) {
  std::vector<std::string> entries;
  std::string_view rest = value;
  while (true) {
    const std::size_t end = rest.find(';');
    // Each entry is trimmed before the empty test, so " ; " gives no entries at all.
    if (const std::string_view entry = trimmed(rest.substr(0, end)); !entry.empty()) entries.emplace_back(entry);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return entries;
}

// What a name the command's symbol field takes may not hold: a "," would split the command's
// fields, a space or ";" could not be written in the setting, a control character not be seen.
std::string unfit_for_a_field(std::string_view text) {
  // The tests run in this order, so text holding both a ',' and a space is reported for its ','.
  if (text.find(',') != std::string_view::npos) return "a ','";
  if (text.find(' ') != std::string_view::npos || text.find('\t') != std::string_view::npos) return "a space";
  if (text.find(';') != std::string_view::npos) return "a ';'";
  // The loop has no step of its own: i moves only through next_code_point, and a negative result
  // is refused along with the control characters.
  for (std::size_t i = 0; i < text.size();) {
    const std::int32_t c = next_code_point(text, i);
    if (c < 0 || is_control(static_cast<char32_t>(c))) return "a control character";
  }
  return "";
}

// A slot's value of `setting`: its own (setting_N), else the one for every slot; `key` gets the
// key it came from, "" when neither is set.
std::optional<std::string> slot_value(const Lookup& lookup, std::string_view setting, std::size_t slot, std::string& key) {
  // The slot number is written in decimal without padding, which matches the check_slot_keys rule
  // that refuses leading zeros.
  const std::string own = std::string(setting) + "_" + std::to_string(slot);
  if (std::optional<std::string> value = given(lookup, own.c_str())) {
    key = own;
    return value;
  }
  // An own key with an empty value falls through to here, so SYMBOL_SUFFIX_1 set empty leaves
  // SYMBOL_SUFFIX in force for slot 1.
  if (std::optional<std::string> value = given(lookup, std::string(setting).c_str())) {
    key = setting;
    return value;
  }
  // Cleared so the caller can tell from an empty key that neither form was set.
  key.clear();
  return std::nullopt;
}

std::string entry_named(const std::string& key, std::size_t number, std::string_view entry) {
  return key + " entry " + std::to_string(number) + " '" + std::string(entry) + "'";
}

// The FROM side is upper-cased and used as the key, while the TO side keeps its own case; only the
// TO side is checked with unfit_for_a_field.
std::vector<SlotRules::Renamed> symbol_map(const std::string& key, const std::string& value) {
  std::vector<SlotRules::Renamed> map;
  const std::vector<std::string> entries = entries_of(value);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string named = entry_named(key, i + 1, entries[i]);
    const std::size_t equals = entries[i].find('=');
    if (equals == std::string::npos)
      refuse(named + " has no '='; expected FROM=TO, the symbol as the reader reads it and the broker's name for it, "
                     "separated by ';'");
    const std::string_view from = trimmed(std::string_view(entries[i]).substr(0, equals));
    const std::string_view to = trimmed(std::string_view(entries[i]).substr(equals + 1));
    if (from.empty() || to.empty())
      refuse(named + " has an empty side; expected FROM=TO, the symbol as the reader reads it and the broker's name for it");
    if (const std::string unfit = unfit_for_a_field(to); !unfit.empty())
      refuse(named + ": the broker's name holds " + unfit + "; it may hold no ',', space, ';' or control character");
    // Duplicates are compared after upper-casing: "XAUUSD=GOLD;xauusd=XAU" is refused at entry 2
    // as a repeat of entry 1.
    const std::string upper = upper_case(from);
    for (std::size_t j = 0; j < map.size(); ++j)
      if (map[j].from == upper)
        refuse(named + " maps " + upper + " again (entry " + std::to_string(j + 1) + "); each symbol is mapped once");
    map.push_back({upper, std::string(to)});
  }
  return map;
}

std::string affix(const std::string& key, const std::string& value) {
  // The value is trimmed first, so " i. " becomes "i." and only inner blanks count as a space.
  const std::string_view text = trimmed(value);
  if (const std::string unfit = unfit_for_a_field(text); !unfit.empty())
    refuse(key + " '" + std::string(text) + "' holds " + unfit + "; it may hold no ',', space, ';' or control character");
  return std::string(text);
}

// Entries are trimmed and upper-cased; a blank inside an entry, as in "weekly recap", stays.
std::vector<std::string> upper_cased(const std::string& value) {
  std::vector<std::string> entries = entries_of(value);
  for (std::string& entry : entries) entry = upper_case(entry);
  return entries;
}

// Each rule looks up its own key first and the shared one second, one rule at a time, so slot 2
// may take its map from SYMBOL_MAP_2 and its suffix from SYMBOL_SUFFIX. The key fields record
// which name supplied each rule, for the messages and the report.
SlotRules slot_rules(const Lookup& lookup, std::size_t slot) {
  SlotRules rules;
  if (const auto value = slot_value(lookup, map_variable, slot, rules.symbol_map_key)) rules.symbol_map = symbol_map(rules.symbol_map_key, *value);
  if (const auto value = slot_value(lookup, prefix_variable, slot, rules.prefix_key)) rules.prefix = affix(rules.prefix_key, *value);
  if (const auto value = slot_value(lookup, suffix_variable, slot, rules.suffix_key)) rules.suffix = affix(rules.suffix_key, *value);
  if (const auto value = slot_value(lookup, allowed_variable, slot, rules.allowed_key)) rules.allowed = upper_cased(*value);
  if (const auto value = slot_value(lookup, blocked_variable, slot, rules.blocked_key)) rules.blocked = upper_cased(*value);
  if (const auto value = slot_value(lookup, ignore_variable, slot, rules.ignore_words_key)) rules.ignore_words = upper_cased(*value);
  // Either list may come from either of its keys: SYMBOLS_ALLOWED with SYMBOLS_BLOCKED_2 is
  // refused for slot 2, but not for slot 1 unless slot 1 has a blocked list too.
  if (!rules.allowed_key.empty() && !rules.blocked_key.empty())
    refuse(rules.allowed_key + " and " + rules.blocked_key + " are both set for slot " + std::to_string(slot) +
           "; give one of them: the only symbols whose /open is written, or the symbols whose /open is not");
  return rules;
}

void read_slot_rules(const Source& source, OperatorSettings& settings) {
  // The key check comes first and uses the number of slots the channels row settled.
  check_slot_keys(source, settings.slots.size());
  Slots ruled;
  // Each slot is copied, given its rules and added in the same order to a fresh Slots, which then
  // replaces the old one.
  for (Slot slot : settings.slots) {
    slot.rules = slot_rules(source.lookup, slot.number);
    ruled.add(std::move(slot));
  }
  settings.slots = std::move(ruled);
}

// ---- NOTIFY_CHAT, NOTIFY_ABOUT ----

constexpr const char* notify_chat_variable = "NOTIFY_CHAT";
constexpr const char* notify_about_variable = "NOTIFY_ABOUT";

// An unset NOTIFY_CHAT means no notifications, and then NOTIFY_ABOUT alone is refused. The chat is
// trimmed and "saved" matches in any case; any other value must be a plain id that is no watched
// slot's, which is why this row comes after the channels.
void read_notifications(const Source& source, OperatorSettings& settings) {
  const Lookup& lookup = source.lookup;
  const std::optional<std::string> chat = given(lookup, notify_chat_variable);
  const std::optional<std::string> about = given(lookup, notify_about_variable);
  if (!chat) {
    if (about)
      refuse(std::string(notify_about_variable) + " is set but " + notify_chat_variable +
             " is not; set NOTIFY_CHAT=saved for the account's Saved Messages, or the id of a channel or group the account may "
             "post in");
    return;
  }
  const std::string_view target = trimmed(*chat);
  if (upper_case(target) == "SAVED") {
    settings.notify.saved = true;
  } else {
    const std::optional<std::int64_t> id = channel_id(target);
    if (!id)
      refuse(std::string(notify_chat_variable) + " '" + *chat + "' is neither saved nor an id; expected saved, for the "
             "account's Saved Messages, or the id of a channel or group the account may post in, as signal-chats lists it");
    for (const Slot& slot : settings.slots)
      if (slot.id == *id)
        refuse(std::string(notify_chat_variable) + " " + std::to_string(*id) + " is slot " + std::to_string(slot.number) +
               "'s channel: the reader would read its own notifications as posts; name another chat, or saved");
    settings.notify.chat = *id;
  }
  if (!about) return;
  // A set NOTIFY_ABOUT starts from no kinds, which replaces the start-and-trouble default, and
  // turns on only those it names. Names must match exactly after trimming, so "Start" is refused.
  NotifyKinds kinds{false, false, false, false};
  const std::vector<std::string> entries = entries_of(*about);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string kind = entries[i];
    if (kind == "start") kinds.start = true;
    else if (kind == "trouble") kinds.trouble = true;
    else if (kind == "skipped") kinds.skipped = true;
    else if (kind == "commands") kinds.commands = true;
    else
      refuse(entry_named(notify_about_variable, i + 1, kind) + " is no kind of notification; expected start, trouble, skipped "
             "or commands, separated by ';'");
  }
  // Tested after the loop: " ; " yields no entries and lands here.
  if (entries.empty()) refuse(std::string(notify_about_variable) + " names no kind; expected start, trouble, skipped or commands, "
                              "separated by ';'");
  settings.notify_about = kinds;
}

// ---- the table ----

struct Setting {
  std::array<std::string_view, 6> names;  // those it reads; unused places empty
  bool reader, chats, replay;             // which programs read it
  // Called with the shared Source; a bad value throws through refuse.
  void (*read)(const Source&, OperatorSettings&);
  std::string_view what;                  // in a few words, for --help
};

// In the order they are checked: the signal files' folder first, as the channels' files lie in it.
constexpr Setting table[] = {
    {{folder_variable}, true, false, false, read_signal_files_folder, "the folder the signal files are written into"},
    {{list_variable, id_of_one, name_of_one}, true, true, true, read_channels, "the watched channels, as id=name;id=name"},
    {{id_variable, hash_variable}, true, true, false, read_credentials, "your Telegram application's id and hash"},
    {{"TELEGRAM_PROXY"}, true, true, false, read_proxy, "the proxy to reach Telegram through"},
    {{"SIGNAL_FILE_HANDOFF"}, true, false, false, read_handoff, "how long a command waits for the expert to take the last out"},
    {{"SIGNAL_MAX_AGE"}, true, false, false, read_max_age, "an /open of a post older than this is not written"},
    {{"SIGNAL_EDITS"}, true, false, false, read_edits, "how long a post's edits are followed"},
    // After the channels: each slot may have its own value, SYMBOL_MAP_2 for slot 2.
    {{map_variable, prefix_variable, suffix_variable, allowed_variable, blocked_variable, ignore_variable}, true, false, true,
     read_slot_rules, "each channel's own rules, for all or one (SYMBOL_MAP_2)"},
    // After the channels: a watched one is no chat to notify.
    {{notify_chat_variable, notify_about_variable}, true, false, false, read_notifications, "the notifications through Telegram"},
};

// The final return is reached only for a value outside the three enumerators.
bool used_by(const Setting& setting, SettingsUser user) {
  switch (user) {
    case SettingsUser::reader: return setting.reader;
    case SettingsUser::chats: return setting.chats;
    case SettingsUser::replay: return setting.replay;
  }
  return false;
}

}  // namespace

// Follows the table's order and joins each row's non-empty names with ", "; a row whose flag for
// user is false is left out.
std::vector<SettingHelp> settings_read_by(SettingsUser user) {
  std::vector<SettingHelp> read;
  for (const Setting& setting : table) {
    if (!used_by(setting, user)) continue;
    std::string names;
    for (const std::string_view name : setting.names)
      if (!name.empty()) names.append(names.empty() ? "" : ", ").append(name);
    read.push_back({names, std::string(setting.what)});
  }
  return read;
}

// Besides the table's names, accepts any slot key whatever follows the '_', so the settings file
// keeps "SYMBOLS_BLOCKED_07" for check_slot_keys to refuse.
bool is_setting_name(std::string_view name) {
  for (const Setting& setting : table)
    for (const std::string_view known : setting.names)
      if (!known.empty() && name == known) return true;
  return slot_key(name).has_value();
}

OperatorSettings read_operator_settings(const EnvironmentLookup& lookup, SettingsUser user, std::span<const std::string> names,
                                        const SettingsPlaces* places) {
  OperatorSettings settings;
  // The built-in slots are the starting point; read_channels replaces them.
  settings.slots = built_in_slots();
  const Source source{lookup, names, places};
  // Rows are read in table order and the first refusal ends the reading, so later settings go
  // unchecked.
  for (const Setting& setting : table)
    if (used_by(setting, user)) setting.read(source, settings);
  // Applied last, once both the folder and the slots are known; a program that does not read the
  // folder leaves it empty, and its files stay in the working folder.
  settings.slots = with_signal_files(std::move(settings.slots), settings.signal_files_folder);
  return settings;
}

std::string slot_rules_report(const Slots& slots) {
  std::string report;
  // A slot without any rule of its own adds no line, so the report is empty when no slot has
  // rules.
  for (const Slot& slot : slots)
    if (slot.rules.any())
      report += "INFO:app:slot " + std::to_string(slot.number) + " (" + slot.name + "): " + rules_in_force(slot.rules) + "\n";
  return report;
}

OperatorSettings operator_settings(SettingsUser user) {
  const std::string file{settings_file_name};
  // The file's keys pass through is_setting_name as the file is read.
  const SettingsValues values = read_settings_file(file, is_setting_name);
  std::vector<std::string> names = environment_names();
  // The file's names join the environment's, so check_slot_keys sees keys from either place.
  for (const auto& [name, value] : values) names.push_back(name);
  std::error_code error;
  // The error_code overload keeps a file that cannot be checked from throwing; the flag and the
  // working folder only shape the wording for unset settings.
  const SettingsPlaces places{process_environment, &values, std::filesystem::exists(file, error), working_folder_utf8("the working folder")};
  // Through environment_then_file, a variable in the environment is asked before the file.
  return read_operator_settings(environment_then_file(process_environment, values), user, names, &places);
}
