#include "platform/private_folder.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "testing/test_folder.h"
#include "testing/wine.h"

#ifdef _WIN32
#include <windows.h>

#include <sddl.h>

#include "platform/private_folder_win32.h"
#endif

namespace {

namespace fs = std::filesystem;

class PrivateFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parent_ = fresh_test_folder("private_folder_test");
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
// folder made the ordinary way is not private. Under Wine the folder shows an access list made
// up from its Unix mode (the system's account and the user, not protected), not the one it was
// made with: what the check reads of that list is held below, apart from the file system.
TEST_F(PrivateFolderTest, OnlyTheUserMayOpenTheFolderAndWhatIsMadeInside) {
  if (under_wine()) GTEST_SKIP() << "Wine keeps no access list that a program sets";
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

#ifdef _WIN32
// The access list that a private folder is made with, and the check's reading of others: only
// one entry, allowing the current user full control, protected for a folder.
TEST(PrivateFolder, TheAccessListLetsOnlyTheUserIn) {
  PrivateDescriptor made;
  EXPECT_TRUE(only_the_user(made.get(), true));
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  BYTE buffer[256];
  DWORD size = 0;
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size));
  CloseHandle(token);
  wchar_t* sid = nullptr;
  ASSERT_TRUE(ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid));
  const std::wstring user = sid;
  LocalFree(sid);
  struct Case {
    const char* name;
    std::wstring list;
    bool folder;
    bool only_the_user;
  };
  const Case cases[] = {
      {"the user alone, protected", L"D:P(A;OICI;FA;;;" + user + L")", true, true},
      {"the user alone, inherited, on a file", L"D:(A;ID;FA;;;" + user + L")", false, true},
      {"a folder not protected", L"D:(A;OICI;FA;;;" + user + L")", true, false},
      {"the system's account beside the user (Wine's, from mode 700)", L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;" + user + L")", true, false},
      {"everybody may read", L"D:P(A;OICI;FA;;;" + user + L")(A;OICI;FR;;;WD)", true, false},
      {"the user may only read", L"D:P(A;OICI;FR;;;" + user + L")", true, false},
      {"another user alone", L"D:P(A;OICI;FA;;;S-1-5-21-1-2-3-1001)", true, false},
      {"a denial, not an allowance", L"D:P(D;OICI;FA;;;" + user + L")", true, false},
      {"no access list at all (open to everybody)", L"O:BA", true, false},
  };
  for (const Case& c : cases) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(c.list.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        << c.name;
    EXPECT_EQ(only_the_user(descriptor, c.folder), c.only_the_user) << c.name;
    LocalFree(descriptor);
  }
}
#endif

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
