// The hand-over of a slot's commands to an expert that takes each one out of the signal file:
// when a slot's next message is held, for how long, and what is said of a command the expert lost.
#include "intake/signal_file_handoff.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/file_in_place.h"
#include "testing/fake_clocks.h"
#include "testing/test_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class Waits final : public HandoffObserver {
 public:
  void expert_wait(std::size_t slot, std::optional<Clock::time_point> since) override {
    // Whole seconds since the fake clock's zero, so "waits since 5" means a command written 5 s
    // after zero.
    heard.push_back("slot " + std::to_string(slot) + (since ? " waits since " + std::to_string((*since - Clock::time_point{}) / 1s)
                                                             : " waits no more"));
  }
  std::vector<std::string> heard;
};

class Handoff : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = fresh_test_folder("signal_file_handoff_test"); }
  void TearDown() override { fs::remove_all(dir_); }

  // Names the files CHANNEL_01.txt and CHANNEL_02.txt, the names replacing's reports show.
  std::string file(int slot) const { return (dir_ / ("CHANNEL_0" + std::to_string(slot) + ".txt")).string(); }
  Slots channels() const { return {{1, "A", file(1)}, {2, "B", file(2)}}; }
  // The reader's write of a command, as the handling makes it.
  void write(SignalFileHandoff& handoff, int slot, const std::string& line) {
    // write_in_place gives a failure when it cannot write, and ASSERT_FALSE stops the test on one.
    ASSERT_FALSE(write_in_place(file(slot), line));
    handoff.written(static_cast<std::size_t>(slot), line);
  }
  // The end of the hold in seconds from the fake clock's zero, or nothing when the slot is not
  // held.
  std::optional<long> held(SignalFileHandoff& handoff, int slot) {
    const std::optional<Clock::time_point> until = handoff.held_until(static_cast<std::size_t>(slot));
    if (!until) return std::nullopt;
    return (*until - Clock::time_point{}) / 1s;
  }

  fs::path dir_;
  FakeClocks clocks;
  // A reference into the fake clocks, so now += 5s moves the time the hand-over reads.
  Clock::time_point& now = clocks.steady;
  Waits waits;
};

TEST_F(Handoff, ACommandHoldsItsSlotUntilTheExpertDeletesOrEmptiesTheFile) {
  SignalFileHandoff handoff(channels(), 30s, clocks, &waits);
  EXPECT_EQ(held(handoff, 1), std::nullopt) << "no file yet";
  now += 5s;
  write(handoff, 1, "/open EURUSD,SELL,1.09,1.10,1.08,-1,-1,1700000000");
  now += 1s;
  // Written at 5 s with a 30 s bound: held until 35 s.
  EXPECT_EQ(held(handoff, 1), 35) << "30 seconds after it was written";
  EXPECT_EQ(held(handoff, 2), std::nullopt) << "another slot's file is its own";
  // Asked again with nothing changed: the list below shows this second call added no event.
  EXPECT_EQ(held(handoff, 1), 35);
  fs::remove(file(1));  // the expert took it out by deleting it
  EXPECT_EQ(held(handoff, 1), std::nullopt);
  EXPECT_EQ(handoff.replacing(1), "");

  // The clock still reads 6 s, so this command holds the slot until 36 s.
  write(handoff, 1, "/close EURUSD,1700000000");
  EXPECT_EQ(held(handoff, 1), 36);
  { std::ofstream emptied(file(1), std::ios::binary | std::ios::trunc); }  // or by emptying it
  EXPECT_EQ(held(handoff, 1), std::nullopt);
  // Two waits, so four events; slot 2 was never held and added none.
  EXPECT_EQ(waits.heard, (std::vector<std::string>{"slot 1 waits since 5", "slot 1 waits no more", "slot 1 waits since 6",
                                                   "slot 1 waits no more"}))
      << "each wait heard once, as it begins and ends";
}

TEST_F(Handoff, PastTheBoundTheNextCommandIsWrittenAnywayNamingTheOneTheExpertLost) {
  SignalFileHandoff handoff(channels(), 30s, clocks, &waits);
  write(handoff, 2, "/open EURUSD,SELL,1.0900,1.0950,1.0850,-1,-1,1797413400");
  now += 29s;
  // Written at 0 s, so 29 s later the slot is still held until 30 s.
  EXPECT_EQ(held(handoff, 2), 30);
  now += 1s;
  // At exactly 30 s the bound has passed and the next message may go.
  EXPECT_EQ(held(handoff, 2), std::nullopt);
  // The bound has passed but the file still holds the command, so the report names its line and
  // the file.
  EXPECT_EQ(handoff.replacing(2), "ERROR:intake:slot 2's command \"/open EURUSD,SELL,1.0900,1.0950,1.0850,-1,-1,1797413400\" was "
                                  "not taken out of CHANNEL_02.txt within 30 seconds; it is replaced by the next");
  // A message that wrote nothing leaves the bound passed: the next one goes at once too.
  now += 10s;
  EXPECT_EQ(held(handoff, 2), std::nullopt);
  write(handoff, 2, "/close EURUSD,1797413400");
  // The new command, written at 40 s, holds the slot until 70 s.
  EXPECT_EQ(held(handoff, 2), 70) << "the bound counts from the newest command";
  // The wait begun at 40 s has not ended, so no "waits no more" follows it.
  EXPECT_EQ(waits.heard, (std::vector<std::string>{"slot 2 waits since 0", "slot 2 waits no more", "slot 2 waits since 40"}));
}

TEST_F(Handoff, ACommandLeftInTheFileFromBeforeTheStartCountsAsNotTakenOut) {
  // Slot 1's file already holds a command before the hand-over exists; slot 2's file is created
  // empty.
  ASSERT_FALSE(write_in_place(file(1), "/open EURUSD,SELL,1.09,1.10,1.08,-1,-1,1700000000"));
  { std::ofstream empty(file(2), std::ios::binary); }
  now += 100s;
  // No observer is given, so no waits are heard in this test.
  SignalFileHandoff handoff(channels(), 60s, clocks);
  // Constructed at 100 s with a 60 s bound: held until 160 s.
  EXPECT_EQ(held(handoff, 1), 160) << "the bound counts from the start";
  EXPECT_EQ(held(handoff, 2), std::nullopt) << "an empty file was taken out";
  now += 60s;
  EXPECT_EQ(held(handoff, 1), std::nullopt);
  // With no line known, the report calls it the command left in the file before the start and adds
  // no " of" file name after "taken out".
  EXPECT_EQ(handoff.replacing(1),
            "ERROR:intake:slot 1's command left in CHANNEL_01.txt before the start was not taken out within 60 seconds; it is "
            "replaced by the next");
}

}  // namespace
