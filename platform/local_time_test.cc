#include "platform/local_time.h"

#include <ctime>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Each instant's calendar time turns back into the instant, also asked from several threads at
// once (each its own result), across the year and its seasons.
TEST(LocalTime, GivesTheCalendarTimeOfEachInstantOnEveryThread) {
  const std::vector<std::time_t> instants = {0, 1700000000, 1711846800, 1729990800, 1735689599, 2000000000};
  std::vector<std::thread> threads;
  std::vector<std::vector<std::time_t>> back(4);
  for (auto& results : back)
    threads.emplace_back([&instants, &results] {
      for (int round = 0; round < 200; ++round)
        for (const std::time_t when : instants) {
          std::tm local = local_time(when);
          results.push_back(std::mktime(&local));
        }
    });
  for (std::thread& thread : threads) thread.join();
  for (const auto& results : back)
    for (std::size_t i = 0; i < results.size(); ++i) ASSERT_EQ(results[i], instants[i % instants.size()]) << "instant " << i;
}

}  // namespace
