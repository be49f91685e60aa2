#include "platform/file_lock.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "testing/test_folder.h"

namespace {

namespace fs = std::filesystem;

// A file held shows as held (by whom, the system may not tell), and as free once let go; a file
// nobody locks shows as free, and a missing one gives nothing, the probe taking nothing either.
TEST(FileLock, AHeldFileShowsAsHeldUntilItIsLetGo) {
  const fs::path folder = fresh_test_folder("file_lock_test");
  const fs::path binlog = folder / "td.binlog";
  std::ofstream(binlog) << "binlog";

  EXPECT_EQ(lock_holder(binlog), std::nullopt);
  EXPECT_EQ(lock_holder(binlog), std::nullopt) << "the probe left no lock behind";
  {
    const WholeFileLock held(binlog);
    const std::optional<long> holder = lock_holder(binlog);
    ASSERT_TRUE(holder.has_value());
    EXPECT_GE(*holder, 0);
  }
  EXPECT_EQ(lock_holder(binlog), std::nullopt);
  EXPECT_EQ(lock_holder(folder / "missing"), std::nullopt);
  fs::remove_all(folder);
}

}  // namespace
