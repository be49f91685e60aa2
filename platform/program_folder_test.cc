#include "platform/program_folder.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "testing/test_folder.h"

#ifdef _WIN32
#include <windows.h>

#include <sddl.h>

#include "platform/program_folder_win32.h"
#include "testing/wine.h"
#endif

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// The folder that holds the test program.
fs::path program_folder() {
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return fs::path(path).parent_path();
}

// The writability probes left in `folder`: none, whatever happened.
int probes_left_in(const fs::path& folder) {
  int left = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    left += entry.path().filename().wstring().rfind(L".signal-reader-write-test", 0) == 0 ? 1 : 0;
  return left;
}
#endif

// Started in another folder (a shortcut, the Startup folder or a task without "Start in"), the
// program works in its own folder on Windows, and leaves nothing there of its check; on Linux
// it stays where it was started.
TEST(ProgramFolder, OnWindowsTheProgramWorksInItsOwnFolderWhereverItWasStarted) {
  const fs::path started_in = fresh_test_folder("program_folder_test");
  const fs::path saved = fs::current_path();
  fs::current_path(started_in);
  std::string failure;
  try {
    work_in_program_folder();
  } catch (const std::runtime_error& error) {
    failure = error.what();
  }
  const fs::path working = fs::current_path();
  fs::current_path(saved);
  EXPECT_EQ(failure, "");
#ifdef _WIN32
  EXPECT_TRUE(fs::equivalent(working, program_folder())) << working;
  EXPECT_EQ(probes_left_in(program_folder()), 0);
#else
  EXPECT_EQ(working, started_in);
#endif
  EXPECT_TRUE(fs::is_empty(started_in));
  fs::remove_all(started_in);
}

#ifdef _WIN32
// A folder that nobody may write into: on Windows by its access list (read and list for
// everybody); Wine keeps no access list, and there the system's own /sys refuses even root.
class ReadOnlyFolder {
 public:
  ReadOnlyFolder() {
    if (under_wine()) {
      path_ = L"Z:\\sys";
      return;
    }
    made_ = fresh_test_folder("read_only_folder");
    path_ = made_.wstring();
    set_access(L"D:P(A;OICI;GRGX;;;WD)");
  }
  ~ReadOnlyFolder() {
    if (made_.empty()) return;
    set_access(L"D:P(A;OICI;GA;;;WD)");
    fs::remove_all(made_);
  }
  const std::wstring& path() const { return path_; }

 private:
  void set_access(const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr));
    EXPECT_TRUE(SetFileSecurityW(path_.c_str(), DACL_SECURITY_INFORMATION, descriptor));
    LocalFree(descriptor);
  }

  fs::path made_;
  std::wstring path_;
};

// The probe finds a folder writable and leaves it empty; a folder that refuses new files, a
// missing one and a file in a folder's place each get Windows' reason.
TEST(ProgramFolder, TheProbeTellsAWritableFolderFromOneThatIsNot) {
  const fs::path folder = fresh_test_folder("program_folder_probe");
  EXPECT_EQ(why_not_writable(folder.wstring()), "");
  EXPECT_TRUE(fs::is_empty(folder)) << "the probe was left behind";
  const ReadOnlyFolder read_only;
  {
    std::ofstream(folder / "a file") << "x";
  }
  struct Case {
    const char* name;
    std::wstring folder;
    const char* reason;
  };
  const Case cases[] = {
      {"read only", read_only.path(), "(error 5)"},
      {"missing", (folder / "missing").wstring(), "(error 3)"},
      {"a file", (folder / "a file").wstring(), "(error 3)"},
  };
  for (const Case& c : cases) {
    const std::string reason = why_not_writable(c.folder);
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
  }
  EXPECT_EQ(probes_left_in(folder), 0);
  fs::remove_all(folder);
}

// A program in a folder that cannot be written stops with one line that names the folder and
// the program, and says why and what to do.
TEST(ProgramFolder, AFolderThatCannotBeWrittenIsNamedInOneLine) {
  const ReadOnlyFolder read_only;
  const fs::path saved = fs::current_path();
  std::string failure;
  try {
    enter_program_folder(read_only.path() + L"\\signal-reader.exe");
  } catch (const std::runtime_error& error) {
    failure = error.what();
  }
  fs::current_path(saved);
  const std::u8string in_utf8 = fs::path(read_only.path()).u8string();
  const std::string folder(in_utf8.begin(), in_utf8.end());
  EXPECT_EQ(failure.rfind("the folder \"" + folder + "\" that holds signal-reader.exe cannot be written", 0), 0u) << failure;
  EXPECT_NE(failure.find("(error 5); move the programs into a folder of your own"), std::string::npos) << failure;
  EXPECT_EQ(failure.find('\n'), std::string::npos) << failure;
}
#endif

}  // namespace
