#include "app/signal_files_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include "intake/event_handler.h"
#include "settings.h"
#include "testing/test_folder.h"

namespace {

namespace fs = std::filesystem;

fs::path path_of(const std::string& utf8) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string text_of(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

EnvironmentLookup folder_set_to(std::optional<std::string> folder) {
  return [folder](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "SIGNAL_FILES_DIR") return folder;
    return std::nullopt;
  };
}

class SignalFilesFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // A terminal's folder under a user folder outside ASCII, as on a trader's Windows.
    dir_ = fresh_test_folder("signal_files_folder_J\xc3\xbcrgen");
    fs::create_directories(files());
    fs::create_directories(dir_ / "work");
    // A working folder of the test's own, so that no other test's signal file shows in it.
    before_ = fs::current_path();
    fs::current_path(dir_ / "work");
  }
  void TearDown() override {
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
  const Case cases[] = {
      {"unset", std::nullopt, ""},
      {"empty", "", ""},
      {"an absolute folder outside ASCII", terminal, terminal},
      {"a relative folder", ".", "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = read_signal_files_folder(folder_set_to(c.setting));
    EXPECT_EQ(folder, c.folder);
    const WatchedChannels channels = built_in_channels(folder);
    ASSERT_FALSE(channels.empty());
    EXPECT_EQ(channels[0].signal_file, c.folder.empty() ? std::string(signalFile1) : text_of(path_of(c.folder) / signalFile1));
  }
  EXPECT_EQ(built_in_channels()[0].signal_file, "CHANNEL_01.txt") << "unchanged without the setting";
}

TEST_F(SignalFilesFolder, AFolderThatIsNotThereOrNoFolderStopsTheStart) {
  std::ofstream(files() / "CHANNEL_01.txt") << "";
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
      read_signal_files_folder(folder_set_to(setting));
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), failure);
    }
  }
}

TEST_F(SignalFilesFolder, APostLandsInTheSetFolderAndNothingInTheWorkingFolder) {
  std::ostringstream out, err;
  const HandlerOutput output{out, err, built_in_channels(read_signal_files_folder(folder_set_to(text_of(files())))),
                             [] { return std::string("2026.01.02 03:04:05"); }};
  IncomingMessage post;
  post.text = "EURUSD | SELL LIMIT @ 1.09\nSL 1.10";
  post.destination = {PeerKind::peerChannel, idChannel1};
  post.date = 1700000000;
  const HandlingOutcome outcome = handle_message(post, output);
  EXPECT_EQ(outcome.failure, "");
  std::ifstream in(files() / signalFile1, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "/open EURUSD,SELL,1.09,1.10,0,-1,-1,1700000000");
  EXPECT_FALSE(fs::exists(signalFile1)) << "a signal file in the working folder";
}

}  // namespace
