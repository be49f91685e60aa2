#include "app/stop_signal.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <unistd.h>

namespace {

// Each case runs in a child of its own, where the signals really arrive.
TEST(StopSignalsDeathTest, AClosedTerminalStopsOnceAndASecondInterruptEndsAtOnce) {
  EXPECT_EXIT(
      {
        catch_stop_signals();
        raise(SIGHUP);
        raise(SIGHUP);  // a closing terminal sends it twice: still the one stop, with its grace
        std::_Exit(stop_signal() == SIGHUP ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        catch_stop_signals();
        raise(SIGHUP);
        raise(SIGTERM);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_EXIT(
      {
        catch_stop_signals();
        raise(SIGINT);
        raise(SIGINT);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGINT), "");
}

TEST(StopSignalsDeathTest, AWriteIntoAClosedPipeFailsInsteadOfEndingTheProgram) {
  EXPECT_EXIT(
      {
        catch_stop_signals();
        int ends[2];
        if (pipe(ends) != 0) std::_Exit(2);
        close(ends[0]);
        const bool failed = write(ends[1], "x", 1) == -1 && errno == EPIPE;
        std::_Exit(failed && stop_signal() == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
#endif
