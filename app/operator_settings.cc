#include "app/operator_settings.h"

#include <array>
#include <charconv>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "settings.h"

namespace {

using Lookup = EnvironmentLookup;

// The value of a setting, nothing when it is unset or empty (an empty one counts as unset).
std::optional<std::string> given(const Lookup& lookup, const char* name) {
  std::optional<std::string> value = lookup(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

// Both places the operator may have meant to set it.
std::string not_set(const char* name) {
  return std::string(name) + " is not set (neither in the environment nor in " + std::string(settings_file_name) + ")";
}

[[noreturn]] void refuse(const std::string& line) { throw std::runtime_error(line); }

// A positive whole number as an operator writes one: digits only, no sign, no leading zero.
std::optional<std::int64_t> plain_number(std::string_view text) {
  if (text.empty() || text[0] < '1' || text[0] > '9') return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// ---- TELEGRAM_API_ID, TELEGRAM_API_HASH ----

constexpr const char* id_variable = "TELEGRAM_API_ID";
constexpr const char* hash_variable = "TELEGRAM_API_HASH";
constexpr const char* where_to_get = " (shown for your application at https://my.telegram.org)";

std::optional<std::int32_t> positive_int32(const std::string& text) {
  const std::optional<std::int64_t> value = plain_number(text);
  if (!value || *value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

bool is_api_hash(const std::string& text) {
  if (text.size() != 32) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

void read_credentials(const Lookup& lookup, OperatorSettings& settings) {
  const std::optional<std::string> id_text = given(lookup, id_variable);
  if (!id_text)
    refuse(not_set(id_variable) + "; expected the api_id of your Telegram application" + where_to_get +
           ", a positive whole number");
  const std::optional<std::int32_t> api_id = positive_int32(*id_text);
  if (!api_id)
    refuse(std::string(id_variable) + " is malformed; expected a positive whole number of at most 10 digits, such as 1234567");
  const std::optional<std::string> hash = given(lookup, hash_variable);
  if (!hash)
    refuse(not_set(hash_variable) + "; expected the api_hash of your Telegram application" + where_to_get +
           ", 32 lowercase hexadecimal characters");
  if (!is_api_hash(*hash))
    refuse(std::string(hash_variable) + " is malformed; expected 32 lowercase hexadecimal characters (0-9, a-f); its value is not shown");
  settings.credentials = {*api_id, *hash};
}

// ---- TELEGRAM_PROXY ----

void read_proxy(const Lookup& lookup, OperatorSettings& settings) {
  if (const std::optional<std::string> value = given(lookup, "TELEGRAM_PROXY")) settings.proxy = parse_proxy_setting(*value);
}

// ---- SIGNAL_FILES_DIR ----

constexpr const char* folder_variable = "SIGNAL_FILES_DIR";

void read_signal_files_folder(const Lookup& lookup, OperatorSettings& settings) {
  const std::optional<std::string> folder = given(lookup, folder_variable);
  if (!folder) return;
  const std::filesystem::path path(std::u8string(reinterpret_cast<const char8_t*>(folder->data()), folder->size()));
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  const std::string named = std::string(folder_variable) + ": \"" + *folder + "\"";
  // Checked at the start: otherwise the first signal would be the first to fail.
  if (!std::filesystem::exists(status))
    refuse(named + " does not exist; expected the folder the signal files are written into, such as the terminal's MQL4/Files");
  if (!std::filesystem::is_directory(status))
    refuse(named + " is no folder; expected the folder the signal files are written into, such as the terminal's MQL4/Files");
  settings.signal_files_folder = *folder;
}

// ---- CHANNELS, or CHANNEL_ID and CHANNEL_NAME ----

constexpr const char* list_variable = "CHANNELS";
constexpr const char* id_of_one = "CHANNEL_ID";
constexpr const char* name_of_one = "CHANNEL_NAME";
constexpr const char* what_an_id_is =
    "a positive whole number without sign or prefix (the channel's number without the -100 that some tools show)";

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
      const std::optional<std::int64_t> id = channel_id(trimmed(entry.substr(0, split)));
      if (!id) refuse(named + ": the id must be " + what_an_id_is);
      const std::string_view name = entry.substr(split + 1);
      if (trimmed(name).empty()) refuse(named + " has an empty name; expected id=name, the name as the console lines show it");
      for (const Slot& slot : channels)
        if (slot.id == *id)
          refuse(named + " repeats the id " + std::to_string(*id) + " of entry " + std::to_string(slot.number) +
                 "; each channel is watched once");
      channels.add({*id, std::string(name), ""});
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  if (channels.empty()) refuse(std::string(list_variable) + " names no channel; expected id=name entries separated by ';'");
  if (channels.size() > most_channels)
    refuse(std::string(list_variable) + " names " + std::to_string(channels.size()) + " channels; at most " +
           std::to_string(most_channels) + " can be watched");
  return channels;
}

void read_channels(const Lookup& lookup, OperatorSettings& settings) {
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
    const std::optional<std::int64_t> id = channel_id(trimmed(*id_text));
    if (!id) refuse(std::string(id_of_one) + " '" + *id_text + "' must be " + what_an_id_is);
    if (!name) refuse(not_set(name_of_one) + "; expected the channel's name for the console lines, as CHANNEL_NAME='Kestrave VIP'");
    channels = {{*id, *name, ""}};
  } else if (name) {
    // The built-in channel under a name of the operator's.
    channels = {{idChannel1, *name, ""}};
  } else {
    channels = {{idChannel1, std::string(nameChannel1), ""}};
  }
  settings.slots = std::move(channels);
}

// ---- SIGNAL_FILE_HANDOFF, SIGNAL_MAX_AGE ----

// Whole seconds from `least` to `most`; unset, empty or 0: none.
std::chrono::seconds seconds_setting(const Lookup& lookup, const char* name, std::int64_t least, std::int64_t most,
                                     const char* example) {
  const std::optional<std::string> text = given(lookup, name);
  if (!text || *text == "0") return std::chrono::seconds{0};
  const std::optional<std::int64_t> value = plain_number(*text);
  if (!value || *value < least || *value > most)
    refuse(std::string(name) + " '" + *text + "' is malformed; expected a whole number of seconds from " + std::to_string(least) +
           " to " + std::to_string(most) + " (such as " + example + "), or 0 for none");
  return std::chrono::seconds{*value};
}

void read_handoff(const Lookup& lookup, OperatorSettings& settings) {
  settings.handoff = seconds_setting(lookup, "SIGNAL_FILE_HANDOFF", 1, 3600, "30");
}

void read_max_age(const Lookup& lookup, OperatorSettings& settings) {
  settings.max_age = seconds_setting(lookup, "SIGNAL_MAX_AGE", 60, 7 * 24 * 3600, "600");
}

// ---- the table ----

struct Setting {
  std::array<std::string_view, 3> names;  // those it reads; unused places empty
  bool reader, chats, replay;             // which programs read it
  void (*read)(const Lookup&, OperatorSettings&);
};

// In the order they are checked: the signal files' folder first, as the channels' files lie in it.
constexpr Setting table[] = {
    {{folder_variable}, true, false, false, read_signal_files_folder},
    {{list_variable, id_of_one, name_of_one}, true, true, true, read_channels},
    {{id_variable, hash_variable}, true, true, false, read_credentials},
    {{"TELEGRAM_PROXY"}, true, true, false, read_proxy},
    {{"SIGNAL_FILE_HANDOFF"}, true, false, false, read_handoff},
    {{"SIGNAL_MAX_AGE"}, true, false, false, read_max_age},
};

bool used_by(const Setting& setting, SettingsUser user) {
  switch (user) {
    case SettingsUser::reader: return setting.reader;
    case SettingsUser::chats: return setting.chats;
    case SettingsUser::replay: return setting.replay;
  }
  return false;
}

}  // namespace

std::span<const std::string_view> setting_names() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> all;
    for (const Setting& setting : table)
      for (const std::string_view name : setting.names)
        if (!name.empty()) all.push_back(name);
    return all;
  }();
  return names;
}

OperatorSettings read_operator_settings(const EnvironmentLookup& lookup, SettingsUser user) {
  OperatorSettings settings;
  settings.slots = built_in_slots();
  for (const Setting& setting : table)
    if (used_by(setting, user)) setting.read(lookup, settings);
  settings.slots = with_signal_files(std::move(settings.slots), settings.signal_files_folder);
  return settings;
}

OperatorSettings operator_settings(SettingsUser user) {
  const std::string file{settings_file_name};
  return read_operator_settings(environment_then_file(process_environment, read_settings_file(file, setting_names())), user);
}
