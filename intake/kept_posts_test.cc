/*
 * Tests KeptPosts through the files it leaves in a fresh folder per test. One instance keeps posts
 * and a second, built on the same folder, reads them back. Posts whose window has passed are let
 * go only after catch_up_over. Each malformed file is named on err_ and read as no posts.
 */
#include "intake/kept_posts.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "testing/test_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class KeptPostsTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = fresh_test_folder("kept_posts_test"); }
  void TearDown() override { fs::remove_all(folder_); }
  std::string folder() const { return folder_.string(); }
  // Reads the slot's file as raw bytes, so a test can compare its exact text, line feeds included.
  std::string content(std::size_t slot) const {
    std::ifstream in(kept_posts_path(folder(), slot), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path folder_;
  // Gathers what KeptPosts names as unreadable or unwritable; a test expects it empty or starting
  // with the slot's report.
  std::ostringstream err_;
};

// What one run keeps, the next reads back, per slot; a reply marks its post.
TEST_F(KeptPostsTest, WhatOneRunKeepsTheNextReadsBack) {
  {
    // The first run lives in its own scope, so the second run below reads only what reached the
    // files.
    KeptPosts posts(folder(), 2, 3600s, err_);
    posts.keep(1, {1 << 20, 1700000000, "/open EURUSD,SELL,1.09,1.10,1.08,-1,-1,1700000000", false}, 1700000010);
    posts.keep(1, {2 << 20, 1700000100, "", false}, 1700000110);
    posts.keep(2, {7 << 20, 1700000200, "/open X\r,BUY,0,0,0,-1,-1,1700000200", false}, 1700000210);
    // The reply shows in the file as "1" in the third field; the post's empty open_line is written
    // as "-".
    posts.replied(1, 2 << 20);
  }
  EXPECT_EQ(content(1), "signal-reader posts 1\n1048576 1700000000 0 /open EURUSD,SELL,1.09,1.10,1.08,-1,-1,1700000000\n"
                        "2097152 1700000100 1 -\n");
  KeptPosts next(folder(), 2, 3600s, err_);
  EXPECT_EQ(next.find(1, 1 << 20), (KeptPost{1 << 20, 1700000000, "/open EURUSD,SELL,1.09,1.10,1.08,-1,-1,1700000000", false}));
  EXPECT_EQ(next.find(1, 2 << 20), (KeptPost{2 << 20, 1700000100, "", true}));
  EXPECT_EQ(next.find(2, 7 << 20)->open_line, "/open X\r,BUY,0,0,0,-1,-1,1700000200") << "a carriage return stays in its line";
  // Slot 2 holds only 7 << 20, so slot 1's id is not found there: each slot has its own file.
  EXPECT_EQ(next.find(2, 1 << 20), std::nullopt);
  EXPECT_EQ(err_.str(), "");
}

// A post whose window has passed is let go, but only once the start's catch-up is over, so that
// an edit TDLib delivers late is still judged; one handled after its window is not kept at all.
TEST_F(KeptPostsTest, APostIsLetGoOnceItsWindowPassedAndTheCatchUpIsOver) {
  KeptPosts posts(folder(), 1, 3600s, err_);
  // Date 1700000000 with a 3600 s window: its window ends at 1700003600.
  posts.keep(1, {1 << 20, 1700000000, "", false}, 1700000010);
  // Date 1700003000: its window runs to 1700006600, so handling it at 1700005000 still keeps it.
  posts.keep(1, {2 << 20, 1700003000, "", false}, 1700005000);
  EXPECT_TRUE(posts.find(1, 1 << 20)) << "the catch-up is not over";
  // At 1700005000 the first post's window (ended 1700003600) has passed and it is let go; the
  // second's has not.
  posts.catch_up_over(1700005000);
  EXPECT_FALSE(posts.find(1, 1 << 20));
  EXPECT_TRUE(posts.find(1, 2 << 20));
  // Date 1700000500 plus 3600 s is 1700004100, before now, so keep drops it even though it is new.
  posts.keep(1, {3 << 20, 1700000500, "", false}, 1700005000);
  EXPECT_FALSE(posts.find(1, 3 << 20)) << "handled after its window";
  // Only the second post remains in the file: the let-go post was written out of it.
  EXPECT_EQ(content(1), "signal-reader posts 1\n2097152 1700003000 0 -\n");
}

TEST_F(KeptPostsTest, AFileThatCannotBeTakenIsNamedAndTakenAsNone) {
  // An empty text, another version, a date that is no number, and a last line without its line
  // feed.
  for (const char* text : {"", "signal-reader posts 2\n", "signal-reader posts 1\n5 x 0 -\n", "signal-reader posts 1\n5 6 0 -"}) {
    SCOPED_TRACE(text);
    err_.str("");
    std::ofstream(kept_posts_path(folder(), 1), std::ios::binary) << text;
    KeptPosts posts(folder(), 1, 3600s, err_);
    EXPECT_FALSE(posts.find(1, 5));
    // rfind at 0 only checks that the report begins with the file and slot; the reason after it is
    // not fixed.
    EXPECT_EQ(err_.str().rfind("ERROR:intake:the kept posts \"" + kept_posts_path(folder(), 1) + "\" of slot 1 ", 0), 0u) << err_.str();
  }
}

}  // namespace
