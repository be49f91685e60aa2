#include "platform/file_in_place.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "testing/wine.h"
#include "testing/test_folder.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

namespace fs = std::filesystem;

class FileInPlace : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder outside ASCII, as a Windows user folder often is.
    dir_ = fresh_test_folder("file_in_place_J\xc3\xbcrgen");
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path file() const { return dir_ / "CHANNEL_01.txt"; }
  std::string file_utf8() const {
    const std::u8string text = file().u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
  }

  fs::path dir_;
};

TEST_F(FileInPlace, CreatesThenRewritesTheSameFileWithExactlyTheBytes) {
  EXPECT_FALSE(write_in_place(file_utf8(), "/open EURUSD,SELL,1.09,1.10,1.08,1.07,1.06,1700000000"));
  EXPECT_EQ(content_of(file()), "/open EURUSD,SELL,1.09,1.10,1.08,1.07,1.06,1700000000");
  // A second name for the same file sees the new bytes only if the file itself was rewritten.
  std::error_code error;
  fs::create_hard_link(file(), dir_ / "alias.txt", error);
  EXPECT_FALSE(write_in_place(file_utf8(), "/close EURUSD,1700000000\n"));
  EXPECT_EQ(content_of(file()), "/close EURUSD,1700000000\n") << "a shorter write leaves nothing of the longer one";
  if (!error) {
    EXPECT_EQ(content_of(dir_ / "alias.txt"), "/close EURUSD,1700000000\n");
  }
}

TEST_F(FileInPlace, TheLookAtAFileTellsOnlyWhetherItHoldsAnything) {
  EXPECT_FALSE(holds_bytes(file_utf8())) << "missing";
  ASSERT_FALSE(write_in_place(file_utf8(), "/close EURUSD,1700000000"));
  EXPECT_TRUE(holds_bytes(file_utf8()));
  { std::ofstream emptied(file(), std::ios::binary | std::ios::trunc); }
  EXPECT_FALSE(holds_bytes(file_utf8())) << "emptied";
  ASSERT_FALSE(write_in_place(file_utf8(), "/"));
  EXPECT_TRUE(holds_bytes(file_utf8())) << "one byte";
  fs::remove(file());
  EXPECT_FALSE(holds_bytes(file_utf8())) << "deleted";
  fs::remove_all(dir_);
  EXPECT_FALSE(holds_bytes(file_utf8())) << "its folder gone";
}

TEST_F(FileInPlace, AMissingFolderFailsAtTheCreateWithTheReasonInWords) {
  fs::remove_all(dir_);
  const std::optional<InPlaceFailure> failure = write_in_place(file_utf8(), "/close EURUSD,1700000000");
  ASSERT_TRUE(failure);
  EXPECT_STREQ(failure->step, "create");
  EXPECT_FALSE(failure->reason.empty());
  EXPECT_FALSE(fs::exists(dir_));
}

#ifdef _WIN32
// Another program's handle on the file, as an expert's read opens it.
class Holder {
 public:
  Holder(const fs::path& path, DWORD share, bool lock_all = false)
      : handle_(CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << "the holder could not open the file";
    if (lock_all) {
      OVERLAPPED whole{};
      EXPECT_TRUE(LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole));
    }
  }
  ~Holder() { release(); }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  void release() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }
  /// What the holder reads from the start, through its own handle.
  std::string read() const {
    SetFilePointer(handle_, 0, nullptr, FILE_BEGIN);
    char buffer[256];
    DWORD got = 0;
    ReadFile(handle_, buffer, sizeof buffer, &got, nullptr);
    return std::string(buffer, got);
  }

 private:
  HANDLE handle_;
};

struct HoldCase {
  const char* name;
  DWORD share;
  bool lock_all;
};
// Ways a reader can keep the writer out: sharing nothing, or sharing only reading (a writer
// then may not open it).
const HoldCase keeping_out[] = {
    {"no sharing", 0, false},
    {"sharing only reading", FILE_SHARE_READ, false},
};

// Writes `line` while `holder` keeps the file for 200 ms, then lets go.
std::optional<InPlaceFailure> write_while_held_briefly(const std::string& path, Holder& holder, std::string_view line) {
  std::thread letting_go([&holder] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    holder.release();
  });
  const std::optional<InPlaceFailure> failure = write_in_place(path, line);
  letting_go.join();
  return failure;
}
#endif

TEST_F(FileInPlace, AHolderThatLetsGoWithinTheBoundOnlyDelaysTheCommand) {
#ifndef _WIN32
  GTEST_SKIP() << "this system has no mandatory sharing: nobody can hold the file against the write";
#else
  for (const HoldCase& c : keeping_out) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(write_in_place(file_utf8(), "/open EURUSD,SELL,1.09,1.10,1.08,-1,-1,1700000000"));
    Holder holder(file(), c.share, c.lock_all);
    const std::optional<InPlaceFailure> failure = write_while_held_briefly(file_utf8(), holder, "/close EURUSD,1700000000");
    EXPECT_FALSE(failure) << failure->step << ": " << failure->reason;
    EXPECT_EQ(content_of(file()), "/close EURUSD,1700000000");
  }
#endif
}

TEST_F(FileInPlace, AHolderPastTheBoundFailsTheCommandAndTheNextOneLands) {
#ifndef _WIN32
  GTEST_SKIP() << "this system has no mandatory sharing: nobody can hold the file against the write";
#else
  for (const HoldCase& c : keeping_out) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(write_in_place(file_utf8(), "/open EURUSD,SELL,1.09,1.10,1.08,-1,-1,1700000000"));
    Holder holder(file(), c.share, c.lock_all);
    const std::optional<InPlaceFailure> failure = write_in_place(file_utf8(), "/close EURUSD,1700000000");
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->reason.find("in use by another program"), std::string::npos) << failure->reason;
    holder.release();
    EXPECT_EQ(content_of(file()), "/open EURUSD,SELL,1.09,1.10,1.08,-1,-1,1700000000") << "the earlier command is kept";
    EXPECT_FALSE(write_in_place(file_utf8(), "/breakeven EURUSD,1700000000"));
    EXPECT_EQ(content_of(file()), "/breakeven EURUSD,1700000000");
  }
#endif
}

TEST_F(FileInPlace, ALockOnTheWholeFileIsWaitedForAsAnOpenWithoutSharing) {
#ifndef _WIN32
  GTEST_SKIP() << "this system has no mandatory locks";
#else
  // Wine keeps a lock on a range from other handles' reads, not from their writes.
  if (under_wine()) GTEST_SKIP() << "Wine does not keep a locked range from another handle's write";
  const HoldCase lock{"a lock on the whole file", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true};
  ASSERT_FALSE(write_in_place(file_utf8(), "/open EURUSD,SELL,1.09,1.10,1.08,-1,-1,1700000000"));
  {
    Holder holder(file(), lock.share, lock.lock_all);
    const std::optional<InPlaceFailure> failure = write_while_held_briefly(file_utf8(), holder, "/close EURUSD,1700000000");
    EXPECT_FALSE(failure) << failure->step << ": " << failure->reason;
    EXPECT_EQ(content_of(file()), "/close EURUSD,1700000000");
  }
  Holder holder(file(), lock.share, lock.lock_all);
  const std::optional<InPlaceFailure> failure = write_in_place(file_utf8(), "/delete EURUSD,1700000000");
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->reason.find("in use by another program"), std::string::npos) << failure->reason;
  holder.release();
  EXPECT_FALSE(write_in_place(file_utf8(), "/breakeven EURUSD,1700000000"));
  EXPECT_EQ(content_of(file()), "/breakeven EURUSD,1700000000");
#endif
}

// An expert that takes the command out by deleting the file while another handle is still open
// on it (its own read, or a virus scanner's) leaves the deletion pending: the file counts as
// taken out, and the next command's write waits until it is gone, then lands.
TEST_F(FileInPlace, AFileWhoseDeletionIsPendingCountsAsTakenOutAndTheWriteLandsOnceItIsGone) {
#ifndef _WIN32
  GTEST_SKIP() << "on this system a deleted file is gone at once";
#else
  // Wine keeps the name of a file whose deletion is pending, lets it be opened and written, and
  // removes it with what was written at the last close: Windows refuses the open meanwhile (or,
  // since Windows 10, frees the name at once), which this test plays.
  if (under_wine()) GTEST_SKIP() << "Wine lets a file whose deletion is pending be opened and written";
  ASSERT_FALSE(write_in_place(file_utf8(), "/open EURUSD,SELL,1.09,1.10,1.08,-1,-1,1700000000"));
  Holder holder(file(), FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  ASSERT_TRUE(DeleteFileW(file().c_str()));
  EXPECT_FALSE(holds_bytes(file_utf8()));
  const std::optional<InPlaceFailure> failure = write_while_held_briefly(file_utf8(), holder, "/close EURUSD,1700000000");
  EXPECT_FALSE(failure) << failure->step << ": " << failure->reason;
  EXPECT_EQ(content_of(file()), "/close EURUSD,1700000000");
#endif
}

TEST_F(FileInPlace, AReaderThatSharesWritingNeverStandsInTheWay) {
#ifndef _WIN32
  GTEST_SKIP() << "this system has no mandatory sharing";
#else
  const DWORD sharing[] = {FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE};
  for (const DWORD share : sharing) {
    SCOPED_TRACE(share);
    ASSERT_FALSE(write_in_place(file_utf8(), "/open EURUSD,SELL,1.09,1.10,1.08,-1,-1,1700000000"));
    // Held for as long as the write takes and after: had the write waited for it, it would
    // have failed.
    Holder holder(file(), share);
    EXPECT_FALSE(write_in_place(file_utf8(), "/close EURUSD,1700000000"));
    EXPECT_EQ(holder.read(), "/close EURUSD,1700000000") << "the reader sees the new line through its own handle";
  }
#endif
}

}  // namespace
