// The operator's settings, all in one place: each program reads them once at its start, from
// the environment first and then signal-reader.env in its working folder, checks those it uses
// and passes the one value down. A new setting is a row of the table in operator_settings.cc,
// with its check, a line in the README's settings table, and a case in its test.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/proxy_setting.h"
#include "app/settings_file.h"
#include "channels/slots.h"
#include "messaging/outbox.h"

/// The application id and hash under which the client logs in.
struct Credentials {
  std::int32_t api_id = 0;
  std::string api_hash;  ///< never printed, logged or written
};

/// The kinds of notification NOTIFY_ABOUT names; start and trouble when it is unset.
struct NotifyKinds {
  bool start = true;
  bool trouble = true;
  bool skipped = false;
  bool commands = false;
};

/// The programs that read the settings; each reads and checks only those it uses.
enum class SettingsUser { reader, chats, replay };

/// Everything the operator chose. A setting a program does not use keeps its default here.
struct OperatorSettings {
  /// TELEGRAM_API_ID and TELEGRAM_API_HASH (the reader, signal-chats).
  Credentials credentials;
  /// TELEGRAM_PROXY (the reader, signal-chats); none: connect directly.
  std::optional<ProxySetting> proxy;
  /// SIGNAL_FILES_DIR (the reader), UTF-8; empty: the working folder.
  std::string signal_files_folder;
  /// CHANNELS, or CHANNEL_ID and CHANNEL_NAME (all three programs): the watched slots, slot 1
  /// first, each with its signal file in the signal files' folder; the built-in slot when unset.
  /// Each with its own rules (the reader, signal-replay): SYMBOL_MAP, SYMBOL_PREFIX,
  /// SYMBOL_SUFFIX, SYMBOLS_ALLOWED, SYMBOLS_BLOCKED, IGNORE_WORDS, or a slot's own SYMBOL_MAP_2.
  Slots slots;
  /// SIGNAL_FILE_HANDOFF (the reader): how long a slot's next command waits at most for the
  /// expert to take the previous one out of the signal file; zero: nothing waits.
  std::chrono::seconds handoff{0};
  /// SIGNAL_MAX_AGE (the reader): an /open of a post older than this is not written; zero: every
  /// one is.
  std::chrono::seconds max_age{0};
  /// SIGNAL_EDITS (the reader): how long after a post's date an edit of it is followed; zero:
  /// edits are ignored.
  std::chrono::seconds edits{0};
  /// NOTIFY_CHAT (the reader): where the notifications go; none: none are sent.
  NotifyTarget notify{};
  /// NOTIFY_ABOUT (the reader): what they are about.
  NotifyKinds notify_about{};
};

/// A row of the settings a program reads, for its --help: the names, and what they are.
struct SettingHelp {
  std::string names;
  std::string what;
};

/// The settings that `user` reads, in the order they are checked.
std::vector<SettingHelp> settings_read_by(SettingsUser user);

/// True for the name of a setting, as the environment and the settings file give it: one of the
/// table's, or a slot's own value of one of the slots' rules ("SYMBOL_MAP_2").
bool is_setting_name(std::string_view name);

/// Reads, through `lookup`, the settings that `user` uses, and checks each; `names` are the
/// names of every variable that the environment and the settings file set, for the check that
/// each slot's own key names a slot. Throws std::runtime_error with one line naming the setting
/// (and the entry, for a list), what is wrong and what is expected; never a secret's value. A
/// needed setting without a value is said to be so in `places` (unset_reason).
OperatorSettings read_operator_settings(const EnvironmentLookup& lookup, SettingsUser user,
                                        std::span<const std::string> names = {}, const SettingsPlaces* places = nullptr);

/// One diagnostic line for each slot with any of its own rules set, saying what is in force
/// ("INFO:app:slot 1 (Kestrave VIP): 3 symbols mapped, suffix \"m\", 2 words ignored\n"); ""
/// when no slot has any.
std::string slot_rules_report(const Slots& slots);

/// read_operator_settings of the process's environment, then signal-reader.env in the working
/// folder. Throws as that does, and as read_settings_file does for a bad settings file.
OperatorSettings operator_settings(SettingsUser user);
