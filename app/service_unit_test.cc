// The service unit and the reader's exit statuses must agree, or systemd restarts a reader that
// waits for a person, or reports a clean stop as a failure.
#include <algorithm>
#include <csignal>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/exit_status.h"

namespace {

std::map<std::string, std::string> service_settings() {
  std::ifstream in(SERVICE_UNIT);
  std::map<std::string, std::string> settings;
  std::string line;
  while (std::getline(in, line))
    if (const auto equals = line.find('='); equals != std::string::npos && line[0] != '#')
      settings[line.substr(0, equals)] = line.substr(equals + 1);
  return settings;
}

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> found;
  for (std::string word; in >> word;) found.push_back(word);
  return found;
}

TEST(ServiceUnit, RestartsAfterFailuresButNotWhenAPersonMustLogInAndCountsAStopAsSuccess) {
  const std::map<std::string, std::string> unit = service_settings();
  ASSERT_FALSE(unit.empty()) << "no unit at " << SERVICE_UNIT;
  EXPECT_EQ(unit.at("Restart"), "on-failure");
  EXPECT_EQ(words(unit.at("RestartPreventExitStatus")), std::vector<std::string>{std::to_string(login_needed_status)});
  const std::vector<std::string> success = words(unit.at("SuccessExitStatus"));
  for (const int stop : {SIGTERM, SIGINT, 1 /* SIGHUP */})
    EXPECT_NE(std::find(success.begin(), success.end(), std::to_string(128 + stop)), success.end()) << stop;
  EXPECT_EQ(unit.at("StandardInput"), "null") << "a login prompt must fail at once, not wait";
}

TEST(ServiceUnit, WaitsForTheReadinessOfAStartThatMayTakeMinutesAndWatchesTheReadersLife) {
  const std::map<std::string, std::string> unit = service_settings();
  EXPECT_EQ(unit.at("Type"), "notify");
  EXPECT_EQ(unit.at("WatchdogSec"), "60");
  // A start may wait 10 minutes for a chat list held back by flood control.
  EXPECT_EQ(unit.at("TimeoutStartSec"), "15min");
}

}  // namespace
