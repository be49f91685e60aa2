// The durable replace of a small file, on both systems: the new content whole or the old one,
// a stale staging file of a kill no obstacle, and a failure that names the file and the step.
#include "platform/durable_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "testing/test_folder.h"

namespace {

namespace fs = std::filesystem;

class DurableFile : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = fresh_test_folder("durable_file_test"); }
  void TearDown() override { fs::remove_all(dir_); }
  std::string file() const { return (dir_ / "mark_01").string(); }

  fs::path dir_;
};

TEST_F(DurableFile, ReplacesTheWholeFileAndLeavesNoStagingFileBehind) {
  write_file_durably(file(), "signal-reader mark 1\nchat -1001385294675\nmessage 100\n");
  write_file_durably(file(), "short\n");
  EXPECT_EQ(content_of(file()), "short\n") << "nothing of the longer content is left";
  EXPECT_FALSE(fs::exists(staging_path(file())));
  EXPECT_EQ(staging_path(file()), file() + ".new");
}

TEST_F(DurableFile, AStagingFileThatAKillLeftIsReplacedEvenWhenReadOnly) {
  write_file_durably(file(), "old\n");
  std::ofstream(staging_path(file()), std::ios::binary) << "half writ";
  fs::permissions(staging_path(file()), fs::perms::owner_read);
  write_file_durably(file(), "new\n");
  EXPECT_EQ(content_of(file()), "new\n");
  EXPECT_FALSE(fs::exists(staging_path(file())));
}

TEST_F(DurableFile, AFolderThatCannotHoldItFailsNamingTheFileAndTheStepAndKeepsTheOldFile) {
  write_file_durably(file(), "old\n");
  const std::string in_a_file = (dir_ / "mark_01" / "mark_02").string();  // a file in a folder's place
  try {
    write_file_durably(in_a_file, "new\n");
    FAIL() << "written into a file";
  } catch (const std::runtime_error& failure) {
    const std::string text = failure.what();
    EXPECT_EQ(text.rfind("cannot create \"" + staging_path(in_a_file) + "\": ", 0), 0u) << text;
  }
  EXPECT_EQ(content_of(file()), "old\n");
}

}  // namespace
