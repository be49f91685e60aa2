#include "app/settings_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "testing/test_folder.h"

namespace {

constexpr const char* hash = "0123456789abcdef0123456789abcdef";
// The keys the programs read; the file holds no other.
constexpr std::string_view key_list[] = {"TELEGRAM_API_ID", "TELEGRAM_API_HASH", "TELEGRAM_PROXY", "SIGNAL_FILES_DIR"};
bool keys(std::string_view key) { return std::find(std::begin(key_list), std::end(key_list), key) != std::end(key_list); }

TEST(SettingsFile, ReadsWhatTheShellAndTheServiceManagerReadAlikeAndNamesTheBadLine) {
  struct Case {
    const char* name;
    std::string text;
    SettingsValues values;
    std::string failure;  // empty: none expected
  };
  const std::string id_and_hash = std::string("TELEGRAM_API_ID=1234567\nTELEGRAM_API_HASH=") + hash + "\n";
  const std::string expected_key_value =
      ": expected KEY=value (a name of letters, digits and _, then = with no space around it, then the value); "
      "the line is not shown";
  const std::string no_such_setting =
      ": no setting has this name; the file holds signal-reader's settings only, listed by signal-reader --help";
  const std::string unmatched = ": the value's single quotes do not match; expected KEY='value', with no ' inside";
  const std::string quote_it =
      ": a value with a space or any of ' \" $ ` & ; | < > ( ) \\ in it must be in single quotes as a whole, as KEY='value'";
  const Case cases[] = {
      {"plain lines", id_and_hash, {{"TELEGRAM_API_ID", "1234567"}, {"TELEGRAM_API_HASH", hash}}, ""},
      {"CR LF line ends, the last line without one",
       std::string("TELEGRAM_API_ID=1234567\r\nTELEGRAM_API_HASH=") + hash,
       {{"TELEGRAM_API_ID", "1234567"}, {"TELEGRAM_API_HASH", hash}},
       ""},
      {"a byte-order mark, as Notepad may write", "\xEF\xBB\xBFTELEGRAM_API_ID=1234567\r\n", {{"TELEGRAM_API_ID", "1234567"}}, ""},
      {"comments, blank lines and blanks around a line",
       "# the reader's settings\n\n   \t\n  # indented comment\n  TELEGRAM_API_ID=1234567  \r\n",
       {{"TELEGRAM_API_ID", "1234567"}},
       ""},
      {"a proxy link in single quotes, with = and & inside",
       "TELEGRAM_PROXY='https://t.me/proxy?server=p.example.net&port=443&secret=dd00'\n",
       {{"TELEGRAM_PROXY", "https://t.me/proxy?server=p.example.net&port=443&secret=dd00"}},
       ""},
      {"= inside an unquoted value", "TELEGRAM_PROXY=socks5://u:a=b@127.0.0.1:1080\n",
       {{"TELEGRAM_PROXY", "socks5://u:a=b@127.0.0.1:1080"}}, ""},
      {"a Windows folder in quotes, with spaces and backslashes",
       "SIGNAL_FILES_DIR='C:\\Program Files (x86)\\MetaTrader 4\\MQL4\\Files'\n",
       {{"SIGNAL_FILES_DIR", "C:\\Program Files (x86)\\MetaTrader 4\\MQL4\\Files"}},
       ""},
      {"empty values, plain and quoted", "TELEGRAM_PROXY=\nSIGNAL_FILES_DIR=''\n",
       {{"TELEGRAM_PROXY", ""}, {"SIGNAL_FILES_DIR", ""}}, ""},
      {"the later line wins", "TELEGRAM_API_ID=1\nTELEGRAM_API_ID=2\n", {{"TELEGRAM_API_ID", "2"}}, ""},
      {"another program's variable", "TELEGRAM_API_ID=1\nPATH=/usr/bin\n", {},
       "signal-reader.env, line 2 (PATH)" + no_such_setting},
      {"another program's line that needs quotes", "JAVA_OPTS=\"-Xmx1g\"\n", {}, "signal-reader.env, line 1 (JAVA_OPTS)" + no_such_setting},
      {"a misspelt setting", "\nSIGNAL_FILE_DIR=/home/ann/mt4\n", {}, "signal-reader.env, line 2 (SIGNAL_FILE_DIR)" + no_such_setting},
      {"a setting in small letters", "telegram_api_id=5\n", {},
       "signal-reader.env, line 1 (telegram_api_id): no setting has this name; the names are in capitals: TELEGRAM_API_ID"},
      {"an empty file", "", {}, ""},
      {"no =", "TELEGRAM_API_ID=1\n" + std::string(hash) + "\n", {}, "signal-reader.env, line 2" + expected_key_value},
      {"a space before =", "TELEGRAM_API_HASH =" + std::string(hash) + "\n", {}, "signal-reader.env, line 1" + expected_key_value},
      {"export in front", "\n\nexport TELEGRAM_API_HASH=" + std::string(hash) + "\r\n", {},
       "signal-reader.env, line 3" + expected_key_value},
      {"no name", "=" + std::string(hash) + "\n", {}, "signal-reader.env, line 1" + expected_key_value},
      {"a name starting with a digit", "1KEY=x\n", {}, "signal-reader.env, line 1" + expected_key_value},
      {"an unclosed quote", "TELEGRAM_PROXY='https://t.me/proxy?server=p&port=443\n", {},
       "signal-reader.env, line 1 (TELEGRAM_PROXY)" + unmatched},
      {"a lone quote", "TELEGRAM_PROXY='\n", {}, "signal-reader.env, line 1 (TELEGRAM_PROXY)" + unmatched},
      {"a quote inside quotes", "TELEGRAM_PROXY='a'b'\n", {}, "signal-reader.env, line 1 (TELEGRAM_PROXY)" + unmatched},
      {"a link unquoted", "TELEGRAM_PROXY=https://t.me/proxy?server=p&port=443\n", {},
       "signal-reader.env, line 1 (TELEGRAM_PROXY)" + quote_it},
      {"a backslash unquoted (the shell would drop it)", "SIGNAL_FILES_DIR=C:\\Users\\you\\MQL4\\Files\n", {},
       "signal-reader.env, line 1 (SIGNAL_FILES_DIR)" + quote_it},
      {"a space unquoted", "SIGNAL_FILES_DIR=C:\\Program Files\\x\n", {}, "signal-reader.env, line 1 (SIGNAL_FILES_DIR)" + quote_it},
      {"double quotes", "TELEGRAM_API_HASH=\"" + std::string(hash) + "\"\n", {},
       "signal-reader.env, line 1 (TELEGRAM_API_HASH)" + quote_it},
      {"UTF-16, as Notepad's Unicode saves it", std::string("\xFF\xFET\0=\0" "1\0\r\0\n\0", 12), {},
       "signal-reader.env: saved as UTF-16 (Notepad's \"Unicode\"); save it as UTF-8 (Save as, Encoding: UTF-8)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.failure.empty()) {
      EXPECT_EQ(parse_settings(c.text, "signal-reader.env", keys), c.values);
      continue;
    }
    try {
      parse_settings(c.text, "signal-reader.env", keys);
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& failure) {
      EXPECT_EQ(failure.what(), c.failure);
      EXPECT_EQ(std::string(failure.what()).find(hash), std::string::npos) << "the hash is shown";
    }
  }
}

TEST(SettingsFile, TheEnvironmentGoesFirstThenTheFile) {
  const EnvironmentLookup environment = [](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "TELEGRAM_API_ID") return "7";
    if (std::string_view(name) == "TELEGRAM_PROXY") return "";  // set, but empty: connect directly
    return std::nullopt;
  };
  const EnvironmentLookup settings = environment_then_file(
      environment, {{"TELEGRAM_API_ID", "1234567"}, {"TELEGRAM_API_HASH", hash}, {"TELEGRAM_PROXY", "socks5://127.0.0.1:1080"}});
  EXPECT_EQ(settings("TELEGRAM_API_ID"), "7");
  EXPECT_EQ(settings("TELEGRAM_API_HASH"), hash);
  EXPECT_EQ(settings("TELEGRAM_PROXY"), "");
  EXPECT_EQ(settings("SIGNAL_FILES_DIR"), std::nullopt);
}

// A needed setting without a value names where it was looked for, and an empty variable in the
// environment as what hides the file's value.
TEST(SettingsFile, ASettingWithoutAValueSaysWhereItWasLookedFor) {
  struct Case {
    const char* name;
    std::optional<std::string> environment;
    std::optional<std::string> in_file;
    bool file_found;
    std::string reason;
  };
  const std::string file = "signal-reader.env in /home/ann/reader";
  const Case cases[] = {
      {"set nowhere", std::nullopt, std::nullopt, true, "is not set, neither in the environment nor in " + file},
      {"no file", std::nullopt, std::nullopt, false, "is not set: not in the environment, and there is no " + file},
      {"empty in the file", std::nullopt, "", true, "is empty in " + file},
      {"empty in the environment, hiding the file's value", "", "7", true,
       "is set but empty in the environment, which comes before its value in " + file + "; unset it there or give it its value"},
      {"empty in the environment, not in the file", "", std::nullopt, true,
       "is set but empty in the environment, and not set in " + file},
      {"empty in the environment, no file", "", std::nullopt, false,
       "is set but empty in the environment, and there is no " + file},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsValues values;
    if (c.in_file) values.emplace("TELEGRAM_API_ID", *c.in_file);
    const SettingsPlaces places{[&c](const char*) { return c.environment; }, &values, c.file_found, "/home/ann/reader"};
    EXPECT_EQ(unset_reason("TELEGRAM_API_ID", &places), c.reason);
  }
  EXPECT_EQ(unset_reason("TELEGRAM_API_ID", nullptr), "is not set (neither in the environment nor in signal-reader.env)");
}

TEST(SettingsFile, AMissingFileIsNoErrorAndAPresentOneIsReadWhole) {
  namespace fs = std::filesystem;
  const fs::path dir = fresh_test_folder("settings_file_test");
  const std::string path = (dir / "signal-reader.env").string();
  EXPECT_EQ(read_settings_file(path, keys), SettingsValues{});
  std::ofstream(path, std::ios::binary) << "TELEGRAM_API_ID=1234567\r\nTELEGRAM_API_HASH='" << hash << "'\r\n";
  EXPECT_EQ(read_settings_file(path, keys), (SettingsValues{{"TELEGRAM_API_ID", "1234567"}, {"TELEGRAM_API_HASH", hash}}));
  std::ofstream(path, std::ios::binary) << "TELEGRAM_API_ID=1234567\nTELEGRAM_API_HASH " << hash << "\n";
  try {
    read_settings_file(path, keys);
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& failure) {
    EXPECT_EQ(std::string(failure.what()).rfind(path + ", line 2: expected KEY=value", 0), 0u) << failure.what();
  }
  fs::remove_all(dir);
}

}  // namespace
