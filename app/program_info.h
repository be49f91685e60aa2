// What each program says of itself, before anything else happens: with --help its usage, what it
// does, the settings it reads and where it looks for signal-reader.env; with --version its
// version, the source's commit and, for the programs that load TDLib, TDLib's version. A program
// takes no other argument (signal-replay takes its own: replay/command_line.h).
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "app/operator_settings.h"

/// "usage: signal-reader [--help | --version]", with its line end.
std::string usage_of(SettingsUser program);

/// The whole of --help: the usage, what the program does, the settings it reads (the
/// environment first, then signal-reader.env in `settings_folder`), with its line ends.
std::string help_of(SettingsUser program, const std::string& settings_folder);

/// The whole of --version: "signal-reader 1.0.0 (source commit 3a3e17c0cd2e)", and, where
/// `tdlib_version` is given, a line "TDLib 1.8.67".
std::string version_of(SettingsUser program, const std::optional<std::string>& tdlib_version);

/// Answers the command line of signal-reader or signal-chats: nothing when it holds no argument
/// (the program runs); else the exit status, after --help or --version on `out` (0), or the
/// usage on `err` for anything else (2). `settings_folder` and `tdlib_version` are asked only
/// when they are printed.
std::optional<int> answer_command_line(SettingsUser program, int argc, char** argv, std::ostream& out, std::ostream& err,
                                       const std::function<std::string()>& settings_folder,
                                       const std::function<std::string()>& tdlib_version);
