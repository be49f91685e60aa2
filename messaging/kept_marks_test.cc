/*
 * Tests the mark files and KeptMarks against a private session folder made fresh for each test. A
 * new KeptMarks on the same folder stands for the next run, so each test writes with one instance
 * and loads with another. The tests cover the round trip, replacement by rename, file names,
 * missing, damaged and unreadable files, marks of another chat, stale staging files, an unwritable
 * folder, forward-only moves and the move at an upgrade. The error stream err_ is checked for the
 * exact lines, or for none.
 */
#include "messaging/kept_marks.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/durable_file.h"
#include "platform/private_folder.h"
#include "testing/wine.h"
#include "testing/test_folder.h"

namespace {

namespace fs = std::filesystem;

// A channel, a basic group and a supergroup in TDLib's id forms; their bare ids are 1385294675,
// 4012345 and 2233445566.
constexpr std::int64_t channel = -1001385294675;
constexpr std::int64_t group = -4012345;
constexpr std::int64_t supergroup = -1002233445566;

// Writes a file's text as it is, with no line-end translation, so the damaged-file cases reach the
// parser byte for byte.
void put(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A session folder of its own per test.
class KeptMarksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parent_ = fresh_test_folder("kept_marks_test");
    folder_ = parent_ / "Telegram";
    // The session folder lies one level down so that TearDown can remove the whole parent.
    create_private_folder(folder_.string());  // as the client makes the session's
  }
  void TearDown() override { fs::remove_all(parent_); }

  std::string folder() const { return folder_.string(); }
  fs::path mark_file(std::size_t slot = 1) const { return mark_path(folder(), slot); }

  fs::path parent_;
  fs::path folder_;
  std::ostringstream err_;
};

TEST_F(KeptMarksTest, AMarkWrittenIsReadBackByTheNextRunAsText) {
  {
    KeptMarks marks(folder(), 2, err_);
    marks.record(1, channel, 58720256);
    marks.record(2, group, 3145728);
    // The second record of slot 1 moves its mark forward, so the file holds 59768832, not
    // 58720256.
    marks.record(1, channel, 59768832);
  }
  EXPECT_EQ(content_of(folder_ / "mark_01"), "signal-reader mark 1\nchat -1001385294675\nmessage 59768832\n");
  EXPECT_EQ(content_of(folder_ / "mark_02"), "signal-reader mark 1\nchat -4012345\nmessage 3145728\n");

  KeptMarks next(folder(), 2, err_);
  // Construction reads nothing; get stays empty until load.
  EXPECT_EQ(next.get(1), std::nullopt) << "nothing is read before load";
  EXPECT_EQ(next.load(1, {channel}), (Mark{channel, 59768832}));
  EXPECT_EQ(next.load(2, {group, supergroup}), (Mark{group, 3145728}));
  EXPECT_EQ(next.get(1), (Mark{channel, 59768832}));
  EXPECT_EQ(err_.str(), "");
  // Private as the session beside it (not shown under Wine, which makes an access list up from
  // the Unix mode), and nothing left over from the writes.
  EXPECT_TRUE(under_wine() || is_private(folder_ / "mark_01"));
  // Only mark_01 and mark_02 are left, so no staging file survives the writes.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 2);
}

TEST_F(KeptMarksTest, AWriteReplacesTheFileWholeInsteadOfRewritingIt) {
  KeptMarks marks(folder(), 1, err_);
  marks.record(1, channel, 100);
  // A second name for the old file keeps the old text only if the new one came in by a rename.
  std::error_code error;
  // A hard link shares the old file's data; if the write rewrote the file in place, "old" would
  // show the new text too.
  fs::create_hard_link(mark_file(), folder_ / "old", error);
  // The test is skipped on file systems without hard links instead of failing.
  if (error) GTEST_SKIP() << "no hard links here: " << error.message();
  marks.record(1, channel, 200);
  EXPECT_EQ(content_of(folder_ / "old"), mark_text({channel, 100}));
  EXPECT_EQ(content_of(mark_file()), mark_text({channel, 200}));
}

TEST_F(KeptMarksTest, SlotsAreNamedLikeTheirSignalFiles) {
  EXPECT_EQ(fs::path(mark_path("Telegram", 1)), fs::path("Telegram") / "mark_01");
  // Two-digit slots get no padding.
  EXPECT_EQ(fs::path(mark_path("Telegram", 10)), fs::path("Telegram") / "mark_10");
  EXPECT_EQ(fs::path(mark_path("Telegram", 12)), fs::path("Telegram") / "mark_12");
}

TEST_F(KeptMarksTest, AMissingMarkIsNoneQuietly) {
  KeptMarks marks(folder(), 1, err_);
  EXPECT_EQ(marks.load(1, {channel}), std::nullopt);
  // With no mark loaded, no message counts as handled.
  EXPECT_FALSE(marks.handled(1, channel, 1));
  EXPECT_EQ(err_.str(), "");
}

TEST_F(KeptMarksTest, AMarkThatCannotBeTakenIsNamedInOneLineAndTreatedAsNone) {
  struct Case {
    const char* name;
    std::string text;
    const char* why;
  };
  // For example, "a later version" passes the prefix check because the prefix has no version
  // digit, "carriage returns" fails at the version line because the first line ends in '\r', and
  // "a number too big" overflows 64 bits.
  const std::vector<Case> cases = {
      {"empty", "", "is empty"},
      {"truncated", "signal-reader mark 1\nchat -1001385294675\nmessage 5872", "is truncated"},
      {"cut after the chat", "signal-reader mark 1\nchat -1001385294675\n", "is damaged (it has 2 lines, not 3)"},
      {"garbage", "\x7f" "ELF\x02\x01", "is of another format"},
      {"another program's file", "58720256\n", "is of another format"},
      {"a later version", "signal-reader mark 2\nchat -1001385294675\nmessage 5\nsince 1700000000\n", "is of another version"},
      {"a letter in the id", "signal-reader mark 1\nchat -1001385294675\nmessage 58720x56\n", "line 3 is not \"message\""},
      {"a negative message", "signal-reader mark 1\nchat -1001385294675\nmessage -5\n", "line 3 is not \"message\""},
      {"no chat", "signal-reader mark 1\nchat 0\nmessage 5\n", "line 2 is not \"chat\""},
      {"a number too big", "signal-reader mark 1\nchat -1001385294675\nmessage 99999999999999999999\n", "line 3"},
      {"lines swapped", "signal-reader mark 1\nmessage 5\nchat -1001385294675\n", "line 2"},
      {"a line more", "signal-reader mark 1\nchat -1001385294675\nmessage 5\n\n", "it has 4 lines"},
      {"carriage returns", "signal-reader mark 1\r\nchat -1001385294675\r\nmessage 5\r\n", "is of another version"},
      {"far too long", "signal-reader mark 1\n" + std::string(5000, 'x') + "\n", "far longer than a mark"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // err_ is cleared before each case so that each case checks only its own line.
    err_.str("");
    put(mark_file(), c.text);
    // A fresh instance for each case, so no mark from an earlier case is in memory.
    KeptMarks marks(folder(), 1, err_);
    EXPECT_EQ(marks.load(1, {channel}), std::nullopt);
    EXPECT_EQ(marks.get(1), std::nullopt);
    const std::string line = err_.str();
    EXPECT_TRUE(line.starts_with("ERROR:messaging:the kept mark \"" + mark_file().string() + "\" of slot 1 ")) << line;
    EXPECT_TRUE(line.ends_with("; it is taken as none, so messages posted since the last run may have been missed\n")) << line;
    EXPECT_NE(line.find(c.why), std::string::npos) << line;
    // Exactly one line feed: the failure is named in one line.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    // The next handled message replaces the file with a good mark.
    marks.record(1, channel, 7);
    err_.str("");
    EXPECT_EQ(KeptMarks(folder(), 1, err_).load(1, {channel}), (Mark{channel, 7}));
    EXPECT_EQ(err_.str(), "");
  }
}

// The old mark names a basic group or another channel while the slot now watches the channel; both
// give the warning and no mark.
TEST_F(KeptMarksTest, AMarkOfAnotherChatSaysThatTheSlotsChannelChangedAndIsNone) {
  // The slot watched the basic group 4012345 (or the channel 1500000001) before; now its channel.
  const std::pair<const char*, std::string> cases[] = {
      {"signal-reader mark 1\nchat -4012345\nmessage 5\n", "4012345"},
      {"signal-reader mark 1\nchat -1001500000001\nmessage 5\n", "1500000001"},
  };
  for (const auto& [text, former] : cases) {
    SCOPED_TRACE(former);
    err_.str("");
    put(mark_file(), text);
    KeptMarks marks(folder(), 1, err_);
    EXPECT_EQ(marks.load(1, {channel}, "Kestrave VIP (1385294675)"), std::nullopt);
    EXPECT_EQ(err_.str(), "WARNING:messaging:slot 1's channel changed from " + former +
                              " to Kestrave VIP (1385294675) since the last run; the slot starts afresh, as at a first start: "
                              "nothing posted before now is replayed\n");
    // The file is still the old one because load does not rewrite it, and without a channel name
    // the warning names the new channel by its bare id; err_ still holds the first warning, so
    // only a substring is searched for.
    EXPECT_EQ(KeptMarks(folder(), 1, err_).load(1, {channel}), std::nullopt) << "without a name, the id";
    EXPECT_NE(err_.str().find("changed from " + former + " to 1385294675 since"), std::string::npos) << err_.str();
    // With no mark in memory, record writes the new chat's mark over the old file.
    marks.record(1, channel, 7);
    EXPECT_EQ(content_of(mark_file()), mark_text({channel, 7}));
  }
}

TEST_F(KeptMarksTest, AMarkThatCannotBeOpenedIsNamedWithTheReason) {
  // Whether opening or reading the folder fails, read_file gives a reason beginning "cannot be
  // read: ".
  fs::create_directory(mark_file());  // a folder in the mark's place
  KeptMarks marks(folder(), 1, err_);
  EXPECT_EQ(marks.load(1, {channel}), std::nullopt);
  EXPECT_NE(err_.str().find("ERROR:messaging:the kept mark \"" + mark_file().string() + "\" of slot 1 cannot be read: "),
            std::string::npos)
      << err_.str();
  const std::string line = err_.str();
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
}

TEST_F(KeptMarksTest, AKillBetweenTheWriteAndTheRenameLeavesTheOldMark) {
  KeptMarks marks(folder(), 1, err_);
  marks.record(1, channel, 100);
  // What a kill leaves: the new file half written (or whole but not renamed), the old one in place.
  for (const std::string& left : {std::string("signal-reader mark 1\nchat -10013"), mark_text({channel, 200})}) {
    // The first text is a half-written staging file, the second a complete one never renamed; load
    // reads only the mark file, so both leave the old mark and no error.
    put(staging_path(mark_file().string()), left);
    EXPECT_EQ(KeptMarks(folder(), 1, err_).load(1, {channel}), (Mark{channel, 100}));
    EXPECT_EQ(err_.str(), "") << "the stale file is none of the reader's business";
  }
  // A stale file the user may not write (made by another user's run) is no obstacle either.
  fs::permissions(staging_path(mark_file().string()), fs::perms::owner_read);
  marks.record(1, channel, 300);
  EXPECT_EQ(KeptMarks(folder(), 1, err_).load(1, {channel}), (Mark{channel, 300}));
  EXPECT_FALSE(fs::exists(staging_path(mark_file().string())));
}

TEST_F(KeptMarksTest, AFolderThatCannotBeWrittenFailsNamingTheFileAndKeepsTheMarkInMemory) {
  // One folder does not exist and the other is a regular file standing in for a folder; in both
  // the write must fail.
  for (const fs::path& where : {folder_ / "gone", folder_ / "a file"}) {
    SCOPED_TRACE(where.string());
    // The regular file is created first so that it exists when the write is tried.
    if (where.filename() == "a file") put(where, "");
    KeptMarks marks(where.string(), 1, err_);
    try {
      marks.record(1, channel, 100);
      FAIL() << "the write into a folder that cannot hold it succeeded";
    } catch (const std::runtime_error& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find("the mark of slot 1 could not be kept in \"" + mark_path(where.string(), 1) + "\": cannot create"),
                std::string::npos)
          << text;
    }
    // The mark in memory moved even though the write threw.
    EXPECT_TRUE(marks.handled(1, channel, 100)) << "this run does not handle the message again";
  }
}

TEST_F(KeptMarksTest, AMarkMovesOnlyForwardInItsChat) {
  KeptMarks marks(folder(), 1, err_);
  marks.record(1, channel, 500);
  // The file's write time is kept to show that the later records below write nothing.
  const auto written = fs::last_write_time(mark_file());
  marks.record(1, channel, 400);  // a message judged late: the mark stays
  marks.record(1, channel, 500);
  EXPECT_EQ(marks.get(1), (Mark{channel, 500}));
  // The unchanged time shows that a lower or equal id neither moved the mark nor rewrote the file.
  EXPECT_EQ(fs::last_write_time(mark_file()), written);
  EXPECT_EQ(KeptMarks(folder(), 1, err_).load(1, {channel}), (Mark{channel, 500}));

  struct Case {
    std::int64_t chat, message;
    bool handled;
  };
  // Only ids at or below 500 in the channel are handled; any id in the group or the supergroup is
  // not, even 500.
  for (const Case& c : {Case{channel, 499, true}, Case{channel, 500, true}, Case{channel, 501, false}, Case{group, 5, false},
                        Case{supergroup, 500, false}}) {
    SCOPED_TRACE(std::to_string(c.chat) + " " + std::to_string(c.message));
    EXPECT_EQ(marks.handled(1, c.chat, c.message), c.handled);
  }
}

TEST_F(KeptMarksTest, AtAnUpgradeTheMarkMovesToTheSupergroupWhereItsIdsBegin) {
  KeptMarks marks(folder(), 1, err_);
  marks.record(1, group, 5242880);
  marks.move_to(1, supergroup, 1048576);  // the messageChatUpgradeFrom, the supergroup's first message
  // 2097152 lies far below the group's old mark 5242880 but in another chat, so only the
  // supergroup's own mark 1048576 decides.
  EXPECT_FALSE(marks.handled(1, supergroup, 2097152)) << "the group's high ids do not hide the supergroup's first posts";
  EXPECT_TRUE(marks.handled(1, supergroup, 1048576));
  EXPECT_EQ(KeptMarks(folder(), 1, err_).load(1, {group, supergroup}), (Mark{supergroup, 1048576}));
  // The group's mark, read while the slot already follows the supergroup, is known as the group's.
  marks.move_to(1, group, 5242880);
  EXPECT_EQ(KeptMarks(folder(), 1, err_).load(1, {group, supergroup}), (Mark{group, 5242880}));
  EXPECT_EQ(err_.str(), "");
}

}  // namespace
