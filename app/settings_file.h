// The operator's settings file, signal-reader.env in the working folder: the credentials, the
// proxy and the signal files' folder, for whoever keeps them out of the environment. The same
// file serves the shell (`set -a; . ./signal-reader.env`) and a service manager's environment
// file, so it takes only what all three read alike.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "app/credentials.h"

/// The program's settings a file gave, by key.
using SettingsValues = std::map<std::string, std::string, std::less<>>;

/// Reads the text of the settings file `file_name` (named in errors): `KEY=value` lines, ended
/// by LF or CR LF, a UTF-8 byte-order mark at the start skipped, blank lines and lines whose
/// first character is `#` skipped, a value in single quotes taken without them; a later line for
/// the same key wins. Keeps only the program's keys (TELEGRAM_API_ID, TELEGRAM_API_HASH,
/// TELEGRAM_PROXY, SIGNAL_FILES_DIR); any other is checked and then left out. Throws
/// std::runtime_error naming the file, the line number and what is expected for a line that is
/// no `KEY=value`, an unmatched quote or a value that needs quotes; never the line's text.
SettingsValues parse_settings(std::string_view text, const std::string& file_name);

/// Reads and parses the settings file at `path`; nothing for a file that does not exist.
/// Throws std::runtime_error as parse_settings does, or naming the file it cannot read.
SettingsValues read_settings_file(const std::string& path);

/// The operator's settings: a variable set in `environment` (also when empty), else the file's
/// value, else nothing.
EnvironmentLookup environment_then_file(EnvironmentLookup environment, SettingsValues file);

/// environment_then_file of the process's environment and signal-reader.env in the working
/// folder; what each program reads its settings through. Throws as read_settings_file does.
EnvironmentLookup operator_settings();
