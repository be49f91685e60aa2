// Where the operator's settings come from: the environment, and the settings file
// signal-reader.env in the working folder for whoever keeps them out of the environment. The
// file is the programs' own, and takes only lines that a service manager's environment file
// (systemd's EnvironmentFile, which the service unit points at it) reads alike.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

/// Looks an operator's setting up by its variable's name: its value, or nothing when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

/// The process environment, in UTF-8 (see environment_variable).
std::optional<std::string> process_environment(const char* name);

/// The program's settings a file gave, by key.
using SettingsValues = std::map<std::string, std::string, std::less<>>;

/// Reads the text of the settings file `file_name` (named in errors): `KEY=value` lines, ended
/// by LF or CR LF, a UTF-8 byte-order mark at the start skipped, blank lines and lines whose
/// first character is `#` skipped, a value in single quotes taken without them; a later line for
/// the same key wins. Every key must be one that `is_known` accepts (the programs' settings).
/// Throws std::runtime_error naming the file, the line number and what is expected for a line
/// that is no `KEY=value`, a key that names no setting, an unmatched quote or a value that needs
/// quotes; never the line's value.
SettingsValues parse_settings(std::string_view text, const std::string& file_name,
                              const std::function<bool(std::string_view key)>& is_known);

/// Reads and parses the settings file at `path`, as parse_settings does; nothing for a file that
/// does not exist. Throws std::runtime_error as parse_settings does, or naming the file it
/// cannot read.
SettingsValues read_settings_file(const std::string& path, const std::function<bool(std::string_view key)>& is_known);

/// The operator's settings: a variable set in `environment` (also when empty), else the file's
/// value, else nothing.
EnvironmentLookup environment_then_file(EnvironmentLookup environment, SettingsValues file);

/// Where the settings were looked for, to say why a setting gave no value.
struct SettingsPlaces {
  EnvironmentLookup environment;
  const SettingsValues* file = nullptr;  ///< what the settings file gave
  bool file_found = false;
  std::string folder;  ///< the folder whose settings file was read, UTF-8
};

/// Why `name`, needed, has no value, as the rest of a line that starts with its name: "is set but
/// empty in the environment, which comes before its value in signal-reader.env in /home/ann/reader;
/// unset it there or give it its value". Without places: "is not set (neither in the
/// environment nor in signal-reader.env)".
std::string unset_reason(const char* name, const SettingsPlaces* places);
