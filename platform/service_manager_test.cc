#include "platform/service_manager.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/notify_socket.h"
#include "testing/test_folder.h"

namespace {

// Nothing is sent without a manager that listens; with one (Linux under systemd), the states
// arrive on its socket and its watchdog is read.
TEST(ServiceManager, SpeaksOnlyToAManagerThatListens) {
  NotifySocket socket;
  socket.unset();
  const ServiceManager none = service_manager();
  EXPECT_FALSE(none.notify);
  EXPECT_EQ(none.watchdog.count(), 0);

  const std::filesystem::path folder = fresh_test_folder("service_manager_test");
  if (!socket.open((folder / "notify").string(), 30000000)) GTEST_SKIP() << "no service manager on this system";
  const ServiceManager manager = service_manager();
  ASSERT_TRUE(manager.notify);
  EXPECT_EQ(manager.watchdog, std::chrono::seconds(30));
  manager.notify("READY=1");
  manager.notify("STATUS=connected");
  EXPECT_EQ(socket.received(), (std::vector<std::string>{"READY=1", "STATUS=connected"}));
  std::filesystem::remove_all(folder);
}

}  // namespace
