#include "app/program_info.h"

#include <algorithm>
#include <ostream>
#include <string_view>

#include "generated/source_commit.h"
#include "settings.h"

namespace {

std::string name_of(SettingsUser program) {
  switch (program) {
    case SettingsUser::reader: return "signal-reader";
    case SettingsUser::chats: return "signal-chats";
    case SettingsUser::replay: return "signal-replay";
  }
  return "";
}

std::string what_it_does(SettingsUser program) {
  switch (program) {
    case SettingsUser::reader:
      return "Logs in to Telegram with your own account, watches the signal channels and writes each trade command into its\n"
             "channel's signal file (CHANNEL_01.txt, ...) for the MetaTrader 4 expert. It asks once for the phone number and\n"
             "the login code, and keeps the session in the folder Telegram. Stop it with Ctrl+C.\n";
    case SettingsUser::chats:
      return "Logs in with the reader's session and lists the account's channels and groups with the ids that CHANNELS\n"
             "takes, marking those watched. Run it in the reader's folder while the reader is stopped.\n";
    case SettingsUser::replay:
      return "Feeds a channel's recorded messages (a Telegram Desktop export in JSON, or JSON lines) through the reader's\n"
             "rules and prints what the reader would have done, writing the signal files in the working folder; with\n"
             "--report PAGE.html also a review page beside every message.\n";
  }
  return "";
}

}  // namespace

std::string usage_of(SettingsUser program) {
  if (program == SettingsUser::replay)
    return "usage: signal-replay [--report PAGE.html] FILE   (FILE - reads standard input; an export's folder, its result.json)\n"
           "       signal-replay --help | --version\n";
  return "usage: " + name_of(program) + " [--help | --version]\n";
}

std::string help_of(SettingsUser program, const std::string& settings_folder) {
  std::string text = usage_of(program) + "\n" + what_it_does(program) + "\nSettings, from the environment, or else from " +
                     std::string(settings_file_name) + " in " + settings_folder + ":\n";
  const std::vector<SettingHelp> settings = settings_read_by(program);
  std::size_t width = 0;
  for (const SettingHelp& setting : settings) width = std::max(width, setting.names.size());
  for (const SettingHelp& setting : settings) {
    if (setting.names.size() > 40) {
      text += "  " + setting.names + "\n  " + std::string(std::min<std::size_t>(width, 40), ' ') + "  " + setting.what + "\n";
      continue;
    }
    text += "  " + setting.names + std::string(std::min<std::size_t>(width, 40) - setting.names.size(), ' ') + "  " + setting.what + "\n";
  }
  text += "The settings table of the README in the reader's source tells each of them in full.\n";
  return text;
}

std::string version_of(SettingsUser program, const std::optional<std::string>& tdlib_version) {
  std::string text = name_of(program) + " " + SIGNAL_READER_VERSION + " (source commit " + SOURCE_COMMIT + ")\n";
  if (tdlib_version) text += "TDLib " + *tdlib_version + "\n";
  return text;
}

std::optional<int> answer_command_line(SettingsUser program, int argc, char** argv, std::ostream& out, std::ostream& err,
                                       const std::function<std::string()>& settings_folder,
                                       const std::function<std::string()>& tdlib_version) {
  if (argc <= 1) return std::nullopt;
  const std::string_view argument = argv[1];
  if (argc == 2 && (argument == "--help" || argument == "-h")) {
    out << help_of(program, settings_folder()) << std::flush;
    return 0;
  }
  if (argc == 2 && argument == "--version") {
    out << version_of(program, tdlib_version()) << std::flush;
    return 0;
  }
  err << name_of(program) << ": " << (argc == 2 ? "unknown argument '" + std::string(argument) + "'" : "too many arguments")
      << "\n" << usage_of(program) << std::flush;
  return 2;
}
