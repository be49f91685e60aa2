#include "platform/private_folder.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

class PrivateFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parent_ = fs::temp_directory_path() / "private_folder_test";
    fs::remove_all(parent_);
    fs::create_directories(parent_);
  }
  void TearDown() override { fs::remove_all(parent_); }
  // A path outside ASCII, as a trader's user name often is, in UTF-8 as the programs hold it.
  std::string folder() const {
    const std::u8string path = (parent_ / fs::path(u8"S\u00e9ssion \u0416")).u8string();
    return std::string(path.begin(), path.end());
  }

  fs::path parent_;
};

// Made private, what is made inside it private too; an existing folder is left as it is, and a
// folder made the ordinary way is not private.
TEST_F(PrivateFolderTest, OnlyTheUserMayOpenTheFolderAndWhatIsMadeInside) {
  const std::string path = folder();
  const fs::path made(std::u8string(path.begin(), path.end()));
  create_private_folder(path);
  ASSERT_TRUE(fs::is_directory(made));
  EXPECT_TRUE(is_private(made));
  std::ofstream(made / "td.binlog") << "keys";
  fs::permissions(made / "td.binlog", fs::perms::owner_read | fs::perms::owner_write);  // as TDLib makes its files
  EXPECT_TRUE(is_private(made / "td.binlog"));
  create_private_folder(path);
  EXPECT_TRUE(is_private(made));

  fs::create_directory(parent_ / "ordinary");
  EXPECT_FALSE(is_private(parent_ / "ordinary"));
  EXPECT_FALSE(is_private(parent_ / "missing"));
}

TEST_F(PrivateFolderTest, AFileInTheWayOrAMissingParentIsToldWithThePath) {
  std::ofstream(parent_ / "Telegram") << "not a folder";
  const std::string file = (parent_ / "Telegram").string();
  EXPECT_THROW(
      {
        try {
          create_private_folder(file);
        } catch (const std::runtime_error& e) {
          EXPECT_EQ(std::string(e.what()), "\"" + file + "\" exists but is not a directory");
          throw;
        }
      },
      std::runtime_error);
  const std::string deep = (parent_ / "missing" / "Telegram").string();
  try {
    create_private_folder(deep);
    ADD_FAILURE() << "a folder in a missing folder was made";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("cannot create the directory \"" + deep + "\": ", 0), 0u) << e.what();
  }
}

}  // namespace
