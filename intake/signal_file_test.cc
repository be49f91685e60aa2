#include "intake/signal_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "testing/test_folder.h"

namespace {

namespace fs = std::filesystem;

// The signal file as a link into the terminal's MQL4/Files folder, as on WSL or under Wine.
class SignalFileThroughLink : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fresh_test_folder("signal_file_test");
    fs::create_directories(reader_dir());
    fs::create_directories(terminal_files());
    std::error_code error;
    fs::create_symlink(target(), link(), error);
    if (error) GTEST_SKIP() << "this system does not let the user make symbolic links: " << error.message();
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path reader_dir() const { return dir_ / "reader"; }
  fs::path terminal_files() const { return dir_ / "terminal" / "MQL4" / "Files"; }
  fs::path target() const { return terminal_files() / "CHANNEL_01.txt"; }
  fs::path link() const { return reader_dir() / "CHANNEL_01.txt"; }

  fs::path dir_;
};

TEST_F(SignalFileThroughLink, CreatesTheMissingFileAtTheLinksTargetAndKeepsTheLink) {
  write_signal_file(link().string(), "/open EURUSD,SELL,1.09,1.10,1.08,-1,-1,1700000000");
  EXPECT_EQ(content_of(target()), "/open EURUSD,SELL,1.09,1.10,1.08,-1,-1,1700000000");
  EXPECT_TRUE(fs::is_symlink(link()));
  EXPECT_EQ(fs::read_symlink(link()), target());
}

TEST_F(SignalFileThroughLink, RewritesTheTargetInPlace) {
  write_signal_file(link().string(), "/open EURUSD,SELL,1.09,1.10,1.08,1.07,1.06,1700000000");
  // A second name for the same file: it sees the new line only if the file itself was
  // rewritten, not replaced by another one (a temporary file and a rename would break it).
  const fs::path alias = dir_ / "terminal" / "alias.txt";
  std::error_code error;
  fs::create_hard_link(target(), alias, error);
  if (error) GTEST_SKIP() << "no hard links here: " << error.message();

  write_signal_file(link().string(), "/close EURUSD,1700000000");

  EXPECT_EQ(content_of(target()), "/close EURUSD,1700000000") << "the shorter line leaves nothing of the longer one";
  EXPECT_EQ(content_of(alias), "/close EURUSD,1700000000");
  EXPECT_EQ(fs::hard_link_count(target()), 2u);
  EXPECT_TRUE(fs::is_symlink(link()));
  EXPECT_EQ(fs::read_symlink(link()), target());
  EXPECT_EQ(std::distance(fs::directory_iterator(terminal_files()), fs::directory_iterator()), 1)
      << "nothing else was left in the terminal's folder";
}

TEST_F(SignalFileThroughLink, LinkIntoAMissingFolderFailsNamingTheFileAndTheTarget) {
  fs::remove_all(dir_ / "terminal");  // as when C: is not mounted under /mnt/c
  try {
    write_signal_file(link().string(), "/close EURUSD,1700000000");
    FAIL() << "the write through a dangling link succeeded";
  } catch (const std::runtime_error& failure) {
    const std::string text = failure.what();
    EXPECT_NE(text.find("cannot create signal file \"" + link().string() + "\""), std::string::npos) << text;
    EXPECT_NE(text.find(target().string()), std::string::npos) << text;
  }
  EXPECT_TRUE(fs::is_symlink(link())) << "the link is kept";
  EXPECT_FALSE(fs::exists(dir_ / "terminal"));
}

}  // namespace
