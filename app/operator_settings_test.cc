// The operator's settings as each program reads them: every setting's good and bad forms, the
// environment over the settings file, the built-in defaults, and which program reads what.
#include "app/operator_settings.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "intake/event_handler.h"
#include "settings.h"
#include "testing/fake_clocks.h"
#include "testing/test_folder.h"

namespace {

namespace fs = std::filesystem;

// A well-formed api_hash used by every success case and by with_credentials, so a case can compare
// the hash it reads against this one.
constexpr const char* hash = "0123456789abcdef0123456789abcdef";

using Settings = std::map<std::string, std::string>;

// The map is moved into the lambda, so the lookup stays valid after the caller's map is gone.
EnvironmentLookup lookup_in(Settings settings) {
  return [settings = std::move(settings)](const char* name) -> std::optional<std::string> {
    const auto it = settings.find(name);
    if (it == settings.end()) return std::nullopt;
    return it->second;
  };
}

// The credentials a program that logs in needs, so that another setting's case gets that far.
Settings with_credentials(Settings settings) {
  // emplace leaves alone any key the case already set, so a case's own id or hash wins over these.
  settings.emplace("TELEGRAM_API_ID", "94575");
  settings.emplace("TELEGRAM_API_HASH", hash);
  return settings;
}

// Builds the path from UTF-8 bytes through u8string, so a name outside ASCII means the same on
// every platform; text_of turns a path back into UTF-8 text the same way.
fs::path path_of(const std::string& utf8) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string text_of(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// Answers only the folder and the two credentials, so every other setting is unset and the reader
// gets past its credential check; an empty optional leaves the folder unset.
EnvironmentLookup folder_set_to(std::optional<std::string> folder) {
  return [folder](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "SIGNAL_FILES_DIR") return folder;
    if (std::string_view(name) == "TELEGRAM_API_ID") return "94575";
    if (std::string_view(name) == "TELEGRAM_API_HASH") return hash;
    return std::nullopt;
  };
}

// Each case runs as signal-chats, which reads the credentials but not the folder, and passes no
// places, so a missing value gets the short reason used when no places are given.
TEST(OperatorSettings, TheCredentialsAreCheckedWithoutEverShowingTheHash) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> environment;
    std::int32_t api_id;  // 0: a failure is expected
    std::string failure;
  };
  const std::string id_missing =
      "TELEGRAM_API_ID is not set (neither in the environment nor in signal-reader.env); expected the api_id of your Telegram application (shown for your application at "
      "https://my.telegram.org), a positive whole number";
  const std::string id_malformed =
      "TELEGRAM_API_ID is malformed; expected a positive whole number without sign, spaces or leading zero, such as 1234567";
  const std::string id_out_of_range =
      "TELEGRAM_API_ID is out of range; expected the api_id of your Telegram application (shown for your application at "
      "https://my.telegram.org), a whole number from 1 to 2147483647";
  const std::string hash_missing =
      "TELEGRAM_API_HASH is not set (neither in the environment nor in signal-reader.env); expected the api_hash of your Telegram application (shown for your application at "
      "https://my.telegram.org), 32 lowercase hexadecimal characters";
  const std::string hash_malformed =
      "TELEGRAM_API_HASH is malformed; expected 32 lowercase hexadecimal characters (0-9, a-f); its value is not shown";
  const std::vector<Case> cases = {
      {"both well formed", {{"TELEGRAM_API_ID", "94575"}, {"TELEGRAM_API_HASH", hash}}, 94575, ""},
      {"largest id", {{"TELEGRAM_API_ID", "2147483647"}, {"TELEGRAM_API_HASH", hash}}, 2147483647, ""},
      {"id missing", {{"TELEGRAM_API_HASH", hash}}, 0, id_missing},
      {"id empty", {{"TELEGRAM_API_ID", ""}, {"TELEGRAM_API_HASH", hash}}, 0, id_missing},
      {"id zero", {{"TELEGRAM_API_ID", "0"}, {"TELEGRAM_API_HASH", hash}}, 0, id_malformed},
      {"id negative", {{"TELEGRAM_API_ID", "-5"}, {"TELEGRAM_API_HASH", hash}}, 0, id_malformed},
      {"id with a leading zero", {{"TELEGRAM_API_ID", "012"}, {"TELEGRAM_API_HASH", hash}}, 0, id_malformed},
      {"id with a space", {{"TELEGRAM_API_ID", "94575 "}, {"TELEGRAM_API_HASH", hash}}, 0, id_malformed},
      {"id too large", {{"TELEGRAM_API_ID", "2147483648"}, {"TELEGRAM_API_HASH", hash}}, 0, id_out_of_range},
      {"id of ten nines", {{"TELEGRAM_API_ID", "9999999999"}, {"TELEGRAM_API_HASH", hash}}, 0, id_out_of_range},
      {"id past any number", {{"TELEGRAM_API_ID", "99999999999999999999"}, {"TELEGRAM_API_HASH", hash}}, 0, id_out_of_range},
      {"hash missing", {{"TELEGRAM_API_ID", "94575"}}, 0, hash_missing},
      {"hash too short", {{"TELEGRAM_API_ID", "94575"}, {"TELEGRAM_API_HASH", std::string(hash).substr(1)}}, 0, hash_malformed},
      {"hash too long", {{"TELEGRAM_API_ID", "94575"}, {"TELEGRAM_API_HASH", std::string(hash) + "0"}}, 0, hash_malformed},
      {"hash in capitals", {{"TELEGRAM_API_ID", "94575"}, {"TELEGRAM_API_HASH", "0123456789ABCDEF0123456789ABCDEF"}}, 0,
       hash_malformed},
      {"hash not hexadecimal", {{"TELEGRAM_API_ID", "94575"}, {"TELEGRAM_API_HASH", "0123456789abcdef0123456789abcdeg"}}, 0,
       hash_malformed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Captures the case by reference; the lookup is used only within this iteration.
    const EnvironmentLookup lookup = [&c](const char* name) -> std::optional<std::string> {
      const auto it = c.environment.find(name);
      if (it == c.environment.end()) return std::nullopt;
      return it->second;
    };
    // A non-zero api_id marks a case expected to succeed.
    if (c.api_id != 0) {
      const Credentials credentials = read_operator_settings(lookup, SettingsUser::chats).credentials;
      EXPECT_EQ(credentials.api_id, c.api_id);
      // Every success case uses the same hash, so it is compared with the constant.
      EXPECT_EQ(credentials.api_hash, hash);
      continue;
    }
    try {
      read_operator_settings(lookup, SettingsUser::chats);
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& failure) {
      EXPECT_EQ(failure.what(), c.failure);
      // For every failure, the given hash must not appear in the message; values of two characters
      // or fewer are not searched for.
      const auto given = c.environment.find("TELEGRAM_API_HASH");
      if (given != c.environment.end() && given->second.size() > 2) {
        EXPECT_EQ(std::string(failure.what()).find(given->second), std::string::npos);
      }
    }
  }
}


// The watched slots as "id name file", slot 1 first.
std::vector<std::string> slots(const Slots& channels) {
  std::vector<std::string> texts;
  for (const Slot& channel : channels)
    texts.push_back(std::to_string(channel.id) + " " + channel.name + " " + channel.signal_file);
  return texts;
}

TEST(OperatorSettings, TheChannelsInEitherFormTheBuiltInOneWhenUnsetAndEachBadEntryNamed) {
  struct Case {
    const char* name;
    Settings settings;
    std::vector<std::string> slots;  // empty: a failure is expected
    std::string failure;
  };
  // Builds two CHANNELS values: ten entries, to see slot 10 get a two-digit file name, and a
  // hundred, which passes every entry check and is refused only by the count.
  std::string ten, hundred;
  std::vector<std::string> ten_slots;
  for (int n = 1; n <= 100; ++n) {
    const std::string entry = std::to_string(n) + "=Room " + std::to_string(n);
    hundred += (n > 1 ? ";" : "") + entry;
    if (n > 10) continue;
    ten += (n > 1 ? ";" : "") + entry;
    // The expected names pad slots below 10 with a zero, from CHANNEL_01.txt to CHANNEL_10.txt.
    ten_slots.push_back(std::to_string(n) + " Room " + std::to_string(n) + " CHANNEL_" + (n < 10 ? "0" : "") +
                        std::to_string(n) + ".txt");
  }
  // The wording of the id rule, shared by each refusal of an id.
  const std::string an_id = "a positive whole number without sign or prefix (the channel's number without the -100 that some tools show)";
  // A case with expected slots must succeed. The "-100" id is refused because its '-' is no digit,
  // the twenty-digit id because it fits no int64, and an empty CHANNELS or CHANNEL_ID counts as
  // unset.
  const Case cases[] = {
      {"nothing set: the built-in slot", {}, {"1385294675 Kestrave VIP CHANNEL_01.txt"}, ""},
      {"set but empty: as unset", {{"CHANNELS", ""}, {"CHANNEL_ID", ""}}, {"1385294675 Kestrave VIP CHANNEL_01.txt"}, ""},
      {"one by id and name", {{"CHANNEL_ID", "42"}, {"CHANNEL_NAME", "My \"Signals\""}}, {"42 My \"Signals\" CHANNEL_01.txt"}, ""},
      {"the built-in one under another name", {{"CHANNEL_NAME", "VIP"}}, {"1385294675 VIP CHANNEL_01.txt"}, ""},
      {"several, in order; a name may hold = and a backslash",
       {{"CHANNELS", "7=A=B;8=Gold \\ Room"}},
       {"7 A=B CHANNEL_01.txt", "8 Gold \\ Room CHANNEL_02.txt"},
       ""},
      {"blanks around the entries and the ids, a ; at the end",
       {{"CHANNELS", " 7 =Gold Room; 8=Silver;"}},
       {"7 Gold Room CHANNEL_01.txt", "8 Silver CHANNEL_02.txt"},
       ""},
      {"slot 10 has two digits", {{"CHANNELS", ten}}, ten_slots, ""},
      {"no =", {{"CHANNELS", "1=A;Gold Room"}}, {},
       "CHANNELS entry 2 'Gold Room' has no '='; write each channel as id=name, separated by ';'"},
      {"an id with the -100 prefix", {{"CHANNELS", "-1001385294675=VIP"}}, {},
       "CHANNELS entry 1 '-1001385294675=VIP': the id must be " + an_id},
      {"an id with a leading zero", {{"CHANNELS", "0123=VIP"}}, {}, "CHANNELS entry 1 '0123=VIP': the id must be " + an_id},
      {"an id too large", {{"CHANNELS", "99999999999999999999=VIP"}}, {},
       "CHANNELS entry 1 '99999999999999999999=VIP': the id must be " + an_id},
      {"an empty name", {{"CHANNELS", "7=A;8= "}}, {},
       "CHANNELS entry 2 '8=' has an empty name; expected id=name, the name as the console lines show it"},
      {"an id twice", {{"CHANNELS", "7=A;7=B"}}, {},
       "CHANNELS entry 2 '7=B' repeats the id 7 of entry 1; each channel is watched once"},
      {"nothing but separators", {{"CHANNELS", ";;"}}, {}, "CHANNELS names no channel; expected id=name entries separated by ';'"},
      {"too many", {{"CHANNELS", hundred}}, {}, "CHANNELS names 100 channels; at most 99 can be watched"},
      {"a bad single id", {{"CHANNEL_ID", "abc"}, {"CHANNEL_NAME", "A"}}, {}, "CHANNEL_ID 'abc' must be " + an_id},
      {"an id without its name", {{"CHANNEL_ID", "42"}}, {},
       "CHANNEL_NAME is not set (neither in the environment nor in signal-reader.env); expected the channel's name for the "
       "console lines, as CHANNEL_NAME='Kestrave VIP'"},
      {"both forms", {{"CHANNELS", "7=A"}, {"CHANNEL_ID", "8"}}, {},
       "both CHANNELS and CHANNEL_ID/CHANNEL_NAME are set; give one form only: CHANNELS='id=name;id=name' for one or several "
       "channels, or CHANNEL_ID and CHANNEL_NAME for one"},
      {"both forms, by the name alone", {{"CHANNELS", "7=A"}, {"CHANNEL_NAME", "B"}}, {},
       "both CHANNELS and CHANNEL_ID/CHANNEL_NAME are set; give one form only: CHANNELS='id=name;id=name' for one or several "
       "channels, or CHANNEL_ID and CHANNEL_NAME for one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every program that has slots reads them alike.
    for (const SettingsUser user : {SettingsUser::reader, SettingsUser::chats, SettingsUser::replay}) {
      // Credentials are added so the reader and signal-chats get past their check; the folder
      // stays unset, so the files land in the working folder.
      const EnvironmentLookup lookup = lookup_in(with_credentials(c.settings));
      if (!c.slots.empty()) {
        EXPECT_EQ(slots(read_operator_settings(lookup, user).slots), c.slots);
        continue;
      }
      try {
        read_operator_settings(lookup, user);
        ADD_FAILURE() << "no failure";
      } catch (const std::runtime_error& failure) {
        // Each of the three programs must give the same refusal line.
        EXPECT_EQ(failure.what(), c.failure);
      }
    }
  }
}

// A slot's rules in a few words: "map XAUUSD=GOLD (SYMBOL_MAP); suffix m (SYMBOL_SUFFIX_2)"...
std::string rules_of(const SlotRules& rules) {
  // Builds the text from which key is set, not from the values, so a rule shows only when some key
  // supplied it, and each part names that key.
  std::vector<std::string> parts;
  const auto list = [](const std::vector<std::string>& entries) {
    std::string text;
    for (const std::string& entry : entries) text.append(text.empty() ? "" : ",").append(entry);
    return text;
  };
  if (!rules.symbol_map_key.empty()) {
    std::string map;
    for (const SlotRules::Renamed& renamed : rules.symbol_map) map.append(map.empty() ? "" : ",").append(renamed.from + "=" + renamed.to);
    parts.push_back("map " + map + " (" + rules.symbol_map_key + ")");
  }
  if (!rules.prefix_key.empty()) parts.push_back("prefix " + rules.prefix + " (" + rules.prefix_key + ")");
  if (!rules.suffix_key.empty()) parts.push_back("suffix " + rules.suffix + " (" + rules.suffix_key + ")");
  if (!rules.allowed_key.empty()) parts.push_back("only " + list(rules.allowed) + " (" + rules.allowed_key + ")");
  if (!rules.blocked_key.empty()) parts.push_back("not " + list(rules.blocked) + " (" + rules.blocked_key + ")");
  if (!rules.ignore_words_key.empty()) parts.push_back("ignore " + list(rules.ignore_words) + " (" + rules.ignore_words_key + ")");
  std::string text;
  for (const std::string& part : parts) text.append(text.empty() ? "" : "; ").append(part);
  return text;
}

// The names a settings map sets, as the environment and the file give them.
std::vector<std::string> names_of(const Settings& settings) {
  // Passing these names is what makes check_slot_keys run; without them, read_operator_settings
  // checks no slot key.
  std::vector<std::string> names;
  for (const auto& [name, value] : settings) names.push_back(name);
  return names;
}

// The slots' own rules: each setting's forms, a slot's own value over the one for every slot (an
// empty one leaving that in force), and every bad form with its line, in each program that
// reads them; signal-chats reads none.
TEST(OperatorSettings, TheSlotsOwnRulesTheirFormsAndEachBadEntryNamed) {
  struct Case {
    const char* name;
    Settings settings;
    std::vector<std::string> rules;  // each slot's; empty: a failure is expected
    std::string failure;
  };
  // Two slots, so slot 2 can have a key of its own and a key for slot 3 names no slot.
  const Settings two = {{"CHANNELS", "7=A;8=B"}};
  // insert adds the two channels without replacing a key the case already set.
  const auto with = [&two](Settings more) {
    more.insert(two.begin(), two.end());
    return more;
  };
  // Each success list has one text per slot, slot 1 first. The case without CHANNELS has only the
  // built-in slot, so its line reads "1 for the one slot". The last case shows that an empty value
  // is skipped before its slot number is checked.
  const std::vector<Case> cases = {
      {"none set", two, {"", ""}, ""},
      {"a map for every slot", with({{"SYMBOL_MAP", " xauusd = GOLD ;US30=DJ30.cash;"}}),
       {"map XAUUSD=GOLD,US30=DJ30.cash (SYMBOL_MAP)", "map XAUUSD=GOLD,US30=DJ30.cash (SYMBOL_MAP)"}, ""},
      {"a slot's own map", with({{"SYMBOL_MAP", "XAUUSD=GOLD"}, {"SYMBOL_MAP_2", "XAUUSD=XAUUSD.pro"}}),
       {"map XAUUSD=GOLD (SYMBOL_MAP)", "map XAUUSD=XAUUSD.pro (SYMBOL_MAP_2)"}, ""},
      {"an empty slot value leaves the general one", with({{"SYMBOL_SUFFIX", "m"}, {"SYMBOL_SUFFIX_1", ""}}),
       {"suffix m (SYMBOL_SUFFIX)", "suffix m (SYMBOL_SUFFIX)"}, ""},
      {"prefix and suffix", with({{"SYMBOL_PREFIX_1", " i. "}, {"SYMBOL_SUFFIX_2", ".a"}}),
       {"prefix i. (SYMBOL_PREFIX_1)", "suffix .a (SYMBOL_SUFFIX_2)"}, ""},
      {"lists, one a slot", with({{"SYMBOLS_ALLOWED_1", "eurusd; xauusd"}, {"SYMBOLS_BLOCKED_2", "US30;BTCUSD"}}),
       {"only EURUSD,XAUUSD (SYMBOLS_ALLOWED_1)", "not US30,BTCUSD (SYMBOLS_BLOCKED_2)"}, ""},
      {"words, spaces inside kept", with({{"IGNORE_WORDS", "weekly recap;  Report ;"}}),
       {"ignore WEEKLY RECAP,REPORT (IGNORE_WORDS)", "ignore WEEKLY RECAP,REPORT (IGNORE_WORDS)"}, ""},
      {"a map entry without =", with({{"SYMBOL_MAP", "XAUUSD=GOLD;US30"}}), {},
       "SYMBOL_MAP entry 2 'US30' has no '='; expected FROM=TO, the symbol as the reader reads it and the broker's name for it, "
       "separated by ';'"},
      {"a map entry with an empty side", with({{"SYMBOL_MAP_2", "XAUUSD= "}}), {},
       "SYMBOL_MAP_2 entry 1 'XAUUSD=' has an empty side; expected FROM=TO, the symbol as the reader reads it and the broker's "
       "name for it"},
      {"a symbol mapped twice", with({{"SYMBOL_MAP", "XAUUSD=GOLD;xauusd=XAU"}}), {},
       "SYMBOL_MAP entry 2 'xauusd=XAU' maps XAUUSD again (entry 1); each symbol is mapped once"},
      {"a name with a comma", with({{"SYMBOL_MAP", "XAUUSD=GO,LD"}}), {},
       "SYMBOL_MAP entry 1 'XAUUSD=GO,LD': the broker's name holds a ','; it may hold no ',', space, ';' or control character"},
      {"a name with a space", with({{"SYMBOL_MAP", "XAUUSD=GOLD SPOT"}}), {},
       "SYMBOL_MAP entry 1 'XAUUSD=GOLD SPOT': the broker's name holds a space; it may hold no ',', space, ';' or control "
       "character"},
      {"a suffix with a control character", with({{"SYMBOL_SUFFIX", "m\x01"}}), {},
       "SYMBOL_SUFFIX 'm\x01' holds a control character; it may hold no ',', space, ';' or control character"},
      {"a prefix with a comma", with({{"SYMBOL_PREFIX_2", "a,"}}), {},
       "SYMBOL_PREFIX_2 'a,' holds a ','; it may hold no ',', space, ';' or control character"},
      {"both lists for a slot", with({{"SYMBOLS_ALLOWED", "EURUSD"}, {"SYMBOLS_BLOCKED_2", "US30"}}), {},
       "SYMBOLS_ALLOWED and SYMBOLS_BLOCKED_2 are both set for slot 2; give one of them: the only symbols whose /open is "
       "written, or the symbols whose /open is not"},
      {"a slot past the last", with({{"SYMBOL_MAP_3", "A=B"}}), {},
       "SYMBOL_MAP_3 names no slot: a slot's own SYMBOL_MAP takes the slot's number after the _, 1 to 2 as CHANNELS orders "
       "the slots, with no leading zero"},
      {"slot 0", with({{"IGNORE_WORDS_0", "X"}}), {},
       "IGNORE_WORDS_0 names no slot: a slot's own IGNORE_WORDS takes the slot's number after the _, 1 to 2 as CHANNELS orders "
       "the slots, with no leading zero"},
      {"a leading zero", with({{"SYMBOLS_BLOCKED_01", "X"}}), {},
       "SYMBOLS_BLOCKED_01 names no slot: a slot's own SYMBOLS_BLOCKED takes the slot's number after the _, 1 to 2 as CHANNELS "
       "orders the slots, with no leading zero"},
      {"the one built-in slot", {{"SYMBOL_SUFFIX_2", "m"}}, {}, "SYMBOL_SUFFIX_2 names no slot: a slot's own SYMBOL_SUFFIX takes "
       "the slot's number after the _, 1 for the one slot, with no leading zero"},
      {"an empty key of a slot past the last is unset", with({{"SYMBOL_MAP_9", ""}}), {"", ""}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The names are passed so that the slot key checks run.
    const std::vector<std::string> names = names_of(c.settings);
    for (const SettingsUser user : {SettingsUser::reader, SettingsUser::replay}) {
      try {
        const OperatorSettings settings = read_operator_settings(lookup_in(with_credentials(c.settings)), user, names);
        std::vector<std::string> rules;
        for (const Slot& slot : settings.slots) rules.push_back(rules_of(slot.rules));
        // A failure case that throws nothing fails here, because the channels row always leaves at
        // least one slot and so a non-empty list.
        EXPECT_EQ(rules, c.rules);
      } catch (const std::runtime_error& failure) {
        // A refusal in a case meant to succeed fails here, and the line is shown.
        EXPECT_TRUE(c.rules.empty()) << failure.what();
        EXPECT_EQ(failure.what(), c.failure);
      }
    }
    // signal-chats never runs read_slot_rules, so neither a bad rule nor a key naming no slot
    // stops it.
    EXPECT_NO_THROW(read_operator_settings(lookup_in(with_credentials(c.settings)), SettingsUser::chats, names))
        << "signal-chats reads none of them";
  }
}

// The file keeps a slot's own key, so that one naming no slot is refused rather than dropped.
TEST(OperatorSettings, TheFileKeepsTheSlotsOwnKeys) {
  // A slot key counts as a setting name whatever follows the '_', so "SYMBOLS_BLOCKED_07" passes
  // here and is refused later by the slot check.
  EXPECT_TRUE(is_setting_name("SYMBOL_MAP_2"));
  EXPECT_TRUE(is_setting_name("SYMBOLS_BLOCKED_07"));
  EXPECT_TRUE(is_setting_name("IGNORE_WORDS"));
  // "SYMBOL_MAPS" has no '_' after the setting's name, and an unrelated variable is no setting at
  // all.
  EXPECT_FALSE(is_setting_name("SYMBOL_MAPS"));
  EXPECT_FALSE(is_setting_name("JAVA_OPTS"));
}

// Where the notifications go and what they are about; a watched chat, and every bad form,
// refused with its line; the reader alone reads them.
TEST(OperatorSettings, NotificationsTheirChatAndTheirKinds) {
  struct Case {
    const char* name;
    Settings settings;
    std::string read;  // "saved", "chat N" or "none", then the kinds; empty: a failure is expected
    std::string failure;
  };
  // Spells out the kinds turned on, each with a leading space, in a fixed order.
  const auto kinds = [](const OperatorSettings& settings) {
    const NotifyKinds& k = settings.notify_about;
    return std::string(k.start ? " start" : "") + (k.trouble ? " trouble" : "") + (k.skipped ? " skipped" : "") +
           (k.commands ? " commands" : "");
  };
  // "a watched chat" uses the built-in slot's id, since no CHANNELS is set; "-1001234567890" is
  // refused because plain_number takes no sign.
  const std::vector<Case> cases = {
      {"unset", {}, "none start trouble", ""},
      {"Saved Messages", {{"NOTIFY_CHAT", "saved"}}, "saved start trouble", ""},
      {"Saved Messages in any case", {{"NOTIFY_CHAT", " Saved "}}, "saved start trouble", ""},
      {"a chat", {{"NOTIFY_CHAT", "1234567890"}, {"NOTIFY_ABOUT", "commands; skipped"}}, "chat 1234567890 skipped commands", ""},
      {"every kind", {{"NOTIFY_CHAT", "saved"}, {"NOTIFY_ABOUT", "start;trouble;skipped;commands;"}},
       "saved start trouble skipped commands", ""},
      {"a watched chat", {{"NOTIFY_CHAT", "1385294675"}}, "",
       "NOTIFY_CHAT 1385294675 is slot 1's channel: the reader would read its own notifications as posts; name another chat, or "
       "saved"},
      {"neither saved nor an id", {{"NOTIFY_CHAT", "-1001234567890"}}, "",
       "NOTIFY_CHAT '-1001234567890' is neither saved nor an id; expected saved, for the account's Saved Messages, or the id of "
       "a channel or group the account may post in, as signal-chats lists it"},
      {"an unknown kind", {{"NOTIFY_CHAT", "saved"}, {"NOTIFY_ABOUT", "start;comands"}}, "",
       "NOTIFY_ABOUT entry 2 'comands' is no kind of notification; expected start, trouble, skipped or commands, separated by ';'"},
      {"no kind", {{"NOTIFY_CHAT", "saved"}, {"NOTIFY_ABOUT", " ; "}}, "",
       "NOTIFY_ABOUT names no kind; expected start, trouble, skipped or commands, separated by ';'"},
      {"kinds without a chat", {{"NOTIFY_ABOUT", "commands"}}, "",
       "NOTIFY_ABOUT is set but NOTIFY_CHAT is not; set NOTIFY_CHAT=saved for the account's Saved Messages, or the id of a "
       "channel or group the account may post in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      const OperatorSettings settings = read_operator_settings(lookup_in(with_credentials(c.settings)), SettingsUser::reader);
      // A chat of zero is read as none set; saved is tested first.
      const std::string target = settings.notify.saved ? "saved"
                                 : settings.notify.chat != 0 ? "chat " + std::to_string(settings.notify.chat)
                                                             : "none";
      EXPECT_EQ(target + kinds(settings), c.read);
    } catch (const std::runtime_error& failure) {
      EXPECT_TRUE(c.read.empty()) << failure.what();
      EXPECT_EQ(failure.what(), c.failure);
    }
    // Only the reader reads the notification row, so the other programs keep no target whatever is
    // set, even in the cases the reader refuses.
    for (const SettingsUser user : {SettingsUser::chats, SettingsUser::replay})
      EXPECT_FALSE(read_operator_settings(lookup_in(with_credentials(c.settings)), user).notify.any());
  }
}

// The lines a newcomer meets most, each with what to do: where the setting was looked for, a
// number out of range told from one written wrong, a folder the shell would have expanded.
TEST(OperatorSettings, EachRefusalSaysWhatToDo) {
  struct Case {
    const char* name;
    Settings environment;
    Settings file;
    std::string line;
  };
  const std::string where = " (shown for your application at https://my.telegram.org)";
  // Unlike the other tests, each case sets the environment and the file apart and passes places.
  // That way a missing value's line says where it was looked for, and an empty variable that hides
  // the file's value gets its own line.
  const Case cases[] = {
      {"no api id anywhere", {}, {{"TELEGRAM_API_HASH", hash}},
       "TELEGRAM_API_ID is not set, neither in the environment nor in signal-reader.env in /home/ann/reader; expected the "
       "api_id of your Telegram application" + where + ", a positive whole number"},
      {"an empty variable hiding the file's value", {{"TELEGRAM_API_ID", ""}}, {{"TELEGRAM_API_ID", "94575"}, {"TELEGRAM_API_HASH", hash}},
       "TELEGRAM_API_ID is set but empty in the environment, which comes before its value in signal-reader.env in "
       "/home/ann/reader; unset it there or give it its value; expected the api_id of your Telegram application" + where +
           ", a positive whole number"},
      {"ten digits", {{"TELEGRAM_API_ID", "9999999999"}}, {{"TELEGRAM_API_HASH", hash}},
       "TELEGRAM_API_ID is out of range; expected the api_id of your Telegram application" + where +
           ", a whole number from 1 to 2147483647"},
      {"a hand-over longer than an hour", {}, with_credentials({{"SIGNAL_FILE_HANDOFF", "5000"}}),
       "SIGNAL_FILE_HANDOFF '5000' is out of range; expected a whole number of seconds from 1 to 3600 (such as 30), or 0 for none"},
      {"a folder under ~", {}, with_credentials({{"SIGNAL_FILES_DIR", "~/mt4/MQL4/Files"}}),
       "SIGNAL_FILES_DIR: \"~/mt4/MQL4/Files\" does not exist; a ~ is the shell's, which the reader never sees: write the whole "
       "path, such as /home/ann/.wine/drive_c/Program Files (x86)/MetaTrader 4/MQL4/Files"},
      {"the channel's name missing", {{"CHANNEL_ID", "7"}}, with_credentials({}),
       "CHANNEL_NAME is not set, neither in the environment nor in signal-reader.env in /home/ann/reader; expected the "
       "channel's name for the console lines, as CHANNEL_NAME='Kestrave VIP'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file's values are given directly as a SettingsValues built from the case's map, with no
    // file read.
    const SettingsValues file(c.file.begin(), c.file.end());
    const EnvironmentLookup environment = lookup_in(c.environment);
    // places says the file exists and names the working folder, which the expected lines quote.
    const SettingsPlaces places{environment, &file, true, "/home/ann/reader"};
    try {
      // No names are passed, so no slot key is checked; the reader is used so the folder and the
      // timing settings are read as well.
      read_operator_settings(environment_then_file(environment, file), SettingsUser::reader, {}, &places);
      ADD_FAILURE() << "no refusal";
    } catch (const std::runtime_error& refusal) {
      EXPECT_EQ(refusal.what(), c.line);
    }
  }
}

TEST(OperatorSettings, EachProgramChecksOnlyWhatItUses) {
  // The replay needs no credentials and no folder; signal-chats no folder; the reader all.
  const Settings bad_but_unused = {{"SIGNAL_FILES_DIR", "/no/such/folder"}, {"TELEGRAM_PROXY", "bogus"}, {"CHANNELS", "7=A"}};
  // The replay reads only the channels and slot rules, so the missing folder, the bad proxy and
  // the absent credentials all pass.
  const OperatorSettings replay = read_operator_settings(lookup_in(bad_but_unused), SettingsUser::replay);
  EXPECT_EQ(slots(replay.slots), std::vector<std::string>{"7 A CHANNEL_01.txt"}) << "the files in the working folder";
  EXPECT_EQ(replay.credentials.api_id, 0);
  // signal-chats stops at the missing credentials, whose row the table puts before the proxy's.
  EXPECT_THROW(read_operator_settings(lookup_in(bad_but_unused), SettingsUser::chats), std::runtime_error)
      << "the credentials and the proxy are signal-chats' too";
  // With credentials and no proxy, signal-chats passes despite the missing folder, which it never
  // reads.
  Settings no_proxy = with_credentials(bad_but_unused);
  no_proxy.erase("TELEGRAM_PROXY");
  const OperatorSettings chats = read_operator_settings(lookup_in(no_proxy), SettingsUser::chats);
  EXPECT_EQ(chats.credentials.api_id, 94575);
  EXPECT_EQ(chats.signal_files_folder, "");
  try {
    read_operator_settings(lookup_in(no_proxy), SettingsUser::reader);
    ADD_FAILURE() << "the reader took a folder that does not exist";
  } catch (const std::runtime_error& failure) {
    // rfind at position 0 tests that the line starts with this text.
    EXPECT_EQ(std::string(failure.what()).rfind("SIGNAL_FILES_DIR: \"/no/such/folder\" does not exist", 0), 0u) << failure.what();
  }
}

TEST(OperatorSettings, TheHandoffAndTheLargestAgeAreWholeSecondsInTheirRangeOrNone) {
  struct Case {
    const char* name;
    const char* value;
    long handoff;   // -1: refused
    long max_age;   // -1: refused
    bool malformed = false;  // refused as no number at all, rather than one out of range
  };
  // Each value is tried as both settings. "1" is inside the handoff's range but below the age's
  // least of 60, and "604800" is inside the age's range but above the handoff's most of 3600. The
  // twenty-digit value is out of range, not malformed, because it is still written as a number.
  const Case cases[] = {
      {"unset", nullptr, 0, 0},
      {"empty", "", 0, 0},
      {"zero: none", "0", 0, 0},
      {"the least", "1", 1, -1},
      {"the least age", "60", 60, 60},
      {"the most wait", "3600", 3600, 3600},
      {"a week", "604800", -1, 604800},
      {"over a week", "604801", -1, -1},
      {"a leading zero", "030", -1, -1, true},
      {"negative", "-30", -1, -1, true},
      {"a fraction", "1.5", -1, -1, true},
      {"a unit", "30s", -1, -1, true},
      {"a blank", " 30", -1, -1, true},
      {"too big for any number", "99999999999999999999", -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"SIGNAL_FILE_HANDOFF", "SIGNAL_MAX_AGE"}) {
      const bool handoff = std::string_view(name) == "SIGNAL_FILE_HANDOFF";
      const long expected = handoff ? c.handoff : c.max_age;
      Settings settings = with_credentials({});
      // A null value leaves the setting out entirely.
      if (c.value != nullptr) settings.emplace(name, c.value);
      const EnvironmentLookup lookup = lookup_in(settings);
      // Only the reader takes them: the other programs never stop on them.
      EXPECT_NO_THROW(read_operator_settings(lookup, SettingsUser::chats));
      EXPECT_NO_THROW(read_operator_settings(lookup, SettingsUser::replay));
      if (expected >= 0) {
        const OperatorSettings read = read_operator_settings(lookup, SettingsUser::reader);
        EXPECT_EQ((handoff ? read.handoff : read.max_age).count(), expected) << name;
        continue;
      }
      try {
        read_operator_settings(lookup, SettingsUser::reader);
        ADD_FAILURE() << name << ": no failure";
      } catch (const std::runtime_error& failure) {
        // The expected line is rebuilt from the case, with the range and example of the setting
        // being tried.
        const std::string range = handoff ? "from 1 to 3600 (such as 30)" : "from 60 to 604800 (such as 600)";
        EXPECT_EQ(failure.what(), std::string(name) + " '" + c.value + "' is " + (c.malformed ? "malformed" : "out of range") +
                                      "; expected a whole number of seconds " + range + ", or 0 for none");
      }
    }
  }
}

// SIGNAL_EDITS: whole seconds from a minute to a day, or none; the reader alone reads it.
TEST(OperatorSettings, TheEditsWindowIsWholeSecondsFromAMinuteToADayOrNone) {
  // Each value with the seconds expected, -1 for a refusal: "59" is below the least, "86401" is
  // over a day, "1h" is no number and "060" has a leading zero.
  const std::vector<std::pair<const char*, long>> cases = {
      {"", 0}, {"0", 0}, {"60", 60}, {"3600", 3600}, {"86400", 86400}, {"59", -1}, {"86401", -1}, {"1h", -1}, {"060", -1}};
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(value);
    const EnvironmentLookup lookup = lookup_in(with_credentials({{"SIGNAL_EDITS", value}}));
    // The replay never reads SIGNAL_EDITS, so even the refused values leave zero.
    EXPECT_EQ(read_operator_settings(lookup, SettingsUser::replay).edits.count(), 0) << "the replay ignores it";
    if (expected >= 0) {
      EXPECT_EQ(read_operator_settings(lookup, SettingsUser::reader).edits.count(), expected);
      continue;
    }
    EXPECT_THROW(read_operator_settings(lookup, SettingsUser::reader), std::runtime_error);
  }
}

TEST(OperatorSettings, UnsetOrEmptyProxyMeansNone) {
  EXPECT_FALSE(read_operator_settings(lookup_in(with_credentials({})), SettingsUser::reader).proxy);
  EXPECT_FALSE(read_operator_settings(lookup_in(with_credentials({{"TELEGRAM_PROXY", ""}})), SettingsUser::reader).proxy);
  const std::optional<ProxySetting> set =
      read_operator_settings(lookup_in(with_credentials({{"TELEGRAM_PROXY", "socks5://127.0.0.1:1080"}})), SettingsUser::reader).proxy;
  ASSERT_TRUE(set);
  // The server part of a socks5 address is parsed out.
  EXPECT_EQ(set->server, "127.0.0.1");
  // A lone space is not empty, so it reaches parse_proxy_setting, which refuses it.
  EXPECT_THROW(read_operator_settings(lookup_in(with_credentials({{"TELEGRAM_PROXY", " "}})), SettingsUser::reader),
               std::runtime_error);
}

TEST(OperatorSettings, TheEnvironmentGoesBeforeTheFileForEverySetting) {
  const fs::path dir = fresh_test_folder("operator_settings");
  const std::string file = (dir / "signal-reader.env").string();
  // The file's CHANNELS value is quoted; the slots read below show that the quotes are not part of
  // the value.
  std::ofstream(file, std::ios::binary) << "TELEGRAM_API_ID=1234567\nTELEGRAM_API_HASH=" << hash
                                        << "\nCHANNELS='7=Gold Room;8=Silver'\n";
  // Reading with is_setting_name keeps the keys of known settings.
  const SettingsValues values = read_settings_file(file, is_setting_name);
  // An empty environment leaves every value to the file.
  const OperatorSettings from_file = read_operator_settings(environment_then_file(lookup_in({}), values), SettingsUser::reader);
  EXPECT_EQ(from_file.credentials.api_id, 1234567);
  EXPECT_EQ(slots(from_file.slots), (std::vector<std::string>{"7 Gold Room CHANNEL_01.txt", "8 Silver CHANNEL_02.txt"}));
  // Set in the environment, a value wins, also when it is empty there (then it counts as unset).
  const OperatorSettings from_both = read_operator_settings(
      environment_then_file(lookup_in({{"TELEGRAM_API_ID", "7"}, {"CHANNELS", ""}}), values), SettingsUser::reader);
  EXPECT_EQ(from_both.credentials.api_id, 7);
  // The environment's empty CHANNELS hides the file's list and then counts as unset, so the
  // built-in slot is read.
  EXPECT_EQ(slots(from_both.slots), std::vector<std::string>{"1385294675 Kestrave VIP CHANNEL_01.txt"});
  fs::remove_all(dir);
}

// Gives each test its own folders and its own working folder, restored and removed afterwards, so
// a relative signal file path resolves under the test's folder.
class SignalFilesFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // A terminal's folder under a user folder outside ASCII, as on a trader's Windows.
    dir_ = fresh_test_folder("signal_files_folder_J\xc3\xbcrgen");
    // Creates the terminal's files folder under the test folder; files() names it.
    fs::create_directories(files());
    fs::create_directories(dir_ / "work");
    // A working folder of the test's own, so that no other test's signal file shows in it.
    before_ = fs::current_path();
    // Restored in TearDown before the folder is removed.
    fs::current_path(dir_ / "work");
  }
  void TearDown() override {
    // The working folder is restored before the removal, since a folder in use as the working
    // folder would be among those removed.
    fs::current_path(before_);
    fs::remove_all(dir_);
  }
  fs::path files() const { return dir_ / "MQL4" / "Files"; }

  fs::path dir_;
  fs::path before_;
};

TEST_F(SignalFilesFolder, UnsetTheFilesStayInTheWorkingFolderSetTheyGoIntoIt) {
  struct Case {
    const char* name;
    std::optional<std::string> setting;
    std::string folder;
  };
  const std::string terminal = text_of(files());
  // An empty setting counts as unset; "." is kept as written, so the file is joined under ".".
  const Case cases[] = {
      {"unset", std::nullopt, ""},
      {"empty", "", ""},
      {"an absolute folder outside ASCII", terminal, terminal},
      {"a relative folder", ".", "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OperatorSettings settings = read_operator_settings(folder_set_to(c.setting), SettingsUser::reader);
    EXPECT_EQ(settings.signal_files_folder, c.folder);
    const Slots& channels = settings.slots;
    ASSERT_FALSE(channels.empty());
    // Unset, the file keeps its bare built-in name; set, it is the folder joined with that name,
    // compared as UTF-8 text.
    EXPECT_EQ(channels.front().signal_file, c.folder.empty() ? std::string(signalFile1) : text_of(path_of(c.folder) / signalFile1));
  }
  // with_signal_files gives new slots, so the built-in ones keep their bare file name.
  EXPECT_EQ(built_in_slots().front().signal_file, "CHANNEL_01.txt") << "unchanged without the setting";
}

TEST_F(SignalFilesFolder, AFolderThatIsNotThereOrNoFolderStopsTheStart) {
  // An existing file, so that one case can name a path that is there but is no folder.
  std::ofstream(files() / "CHANNEL_01.txt") << "";
  // A sibling folder that is never created, for the missing case.
  const std::string missing = text_of(dir_ / "MQL5" / "Files");
  const std::string a_file = text_of(files() / "CHANNEL_01.txt");
  const std::map<std::string, std::string> cases = {
      {missing, "SIGNAL_FILES_DIR: \"" + missing +
                    "\" does not exist; expected the folder the signal files are written into, such as the terminal's "
                    "MQL4/Files"},
      {a_file, "SIGNAL_FILES_DIR: \"" + a_file +
                   "\" is no folder; expected the folder the signal files are written into, such as the terminal's MQL4/Files"},
  };
  for (const auto& [setting, failure] : cases) {
    SCOPED_TRACE(setting);
    try {
      read_operator_settings(folder_set_to(setting), SettingsUser::reader);
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), failure);
    }
  }
}

TEST_F(SignalFilesFolder, APostLandsInTheSetFolderAndNothingInTheWorkingFolder) {
  std::ostringstream out, err;
  const FakeClocks clocks;
  // The handler writes through the slots read with the folder set, so their signal files lie in
  // files().
  const HandlerOutput output{out, err, read_operator_settings(folder_set_to(text_of(files())), SettingsUser::reader).slots,
                             clocks};
  IncomingMessage post;
  post.text = "EURUSD | SELL LIMIT @ 1.09\nSL 1.10";
  // Addressed to the built-in channel as slot 1, which the slots read here contain.
  post.destination = {PeerKind::peerChannel, idChannel1};
  post.slot = 1;
  post.date = 1700000000;
  // handle_message is given the post and the slots; its failure text is expected to be empty.
  const HandlingOutcome outcome = handle_message(post, output);
  EXPECT_EQ(outcome.failure, "");
  std::ifstream in(files() / signalFile1, std::ios::binary);
  // The whole file holds one /open line built from the post, ending with the post's date.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "/open EURUSD,SELL,1.09,1.10,0,-1,-1,1700000000");
  // signalFile1 is a bare name, so this looks in the test's working folder.
  EXPECT_FALSE(fs::exists(signalFile1)) << "a signal file in the working folder";
}

}  // namespace
