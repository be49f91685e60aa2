#include "platform/stop_signal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/process_end.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/stop_events_win32.h"
#else
#include <cerrno>
#include <csignal>

#include <unistd.h>
#endif

namespace {

// Before any stop, and a pause that no stop cuts short ticks all through.
TEST(StopSignals, NoneWhileNoneCameAndAPauseTicksThroughout) {
  catch_stop_signals();
  EXPECT_EQ(stop_signal(), 0);
  EXPECT_FALSE(stop_is_hurried());
  int ticks = 0;
  pause_unless_stopped(std::chrono::milliseconds(250), [&ticks] { ++ticks; });
  EXPECT_EQ(ticks, 4) << "every tenth of a second, and once at the end";
}

// Each status is 128 plus the POSIX number of its stop, on every system.
TEST(StopSignals, AStopsStatusIsItsSignalAbove128) {
  EXPECT_EQ(stopped_status(1), 129);
  EXPECT_EQ(stopped_status(2), 130);
  EXPECT_EQ(stopped_status(15), 143);
}

#ifndef _WIN32
// Each case runs in a child of its own, where the signals really arrive.
TEST(StopSignalsDeathTest, AClosedTerminalStopsOnceAndASecondInterruptEndsAtOnce) {
  EXPECT_EXIT(
      {
        catch_stop_signals();
        raise(SIGHUP);
        raise(SIGHUP);  // a closing terminal sends it twice: still the one stop, with its grace
        std::_Exit(stop_signal() == SIGHUP && !stop_is_hurried() ? 0 : 1);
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
#else
// The console's events handed to the registered handler as Windows hands them, each in a
// process of its own: Ctrl+C and Ctrl+Break are recorded and the program goes on, a second one
// ends it at once with Ctrl+C's status.
TEST(StopSignalsDeathTest, CtrlCIsRecordedAndASecondOneEndsAtOnce) {
  for (const DWORD event : {DWORD{CTRL_C_EVENT}, DWORD{CTRL_BREAK_EVENT}}) {
    SCOPED_TRACE(event);
    EXPECT_EXIT(
        {
          catch_stop_signals();
          const bool recorded = handle_console_event(event) == TRUE && stop_signal() == 2 && !stop_is_hurried();
          if (!recorded) std::_Exit(1);
          handle_console_event(CTRL_C_EVENT);
          std::_Exit(2);
        },
        ::testing::ExitedWithCode(130), "");
  }
}

// The console closed: Windows ends the process as soon as the handler returns, so the handler
// holds it while the program closes (here: the program sees the stop, short, and ends itself);
// a program that does not close in time is ended with the stop's status all the same.
TEST(StopSignalsDeathTest, AClosedConsoleHoldsTheProcessWhileTheProgramCloses) {
  EXPECT_EXIT(
      {
        catch_stop_signals();
        std::atomic<bool> returned{false};
        std::thread([&returned] {
          handle_console_event(CTRL_CLOSE_EVENT);
          returned = true;
        }).detach();
        while (stop_signal() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const bool short_closing = stop_signal() == 1 && stop_is_hurried();
        end_process_now(short_closing && !returned ? 129 : 1);
      },
      ::testing::ExitedWithCode(129), "");
  for (const DWORD event : {DWORD{CTRL_CLOSE_EVENT}, DWORD{CTRL_LOGOFF_EVENT}, DWORD{CTRL_SHUTDOWN_EVENT}}) {
    SCOPED_TRACE(event);
    EXPECT_EXIT(
        {
          catch_stop_signals();
          handle_console_event(event);
          std::_Exit(1);  // not reached: the time was up
        },
        ::testing::ExitedWithCode(event == CTRL_CLOSE_EVENT ? 129 : 143), "");
  }
}

// The stops played from outside, at a program of their own: a process group's Ctrl+Break
// through the console, and the session's end through the hidden window.
class StopsFromOutside : public ::testing::Test {
 protected:
  void SetUp() override {
    // Ctrl+Break goes to a process group through the console that it shares with the sender: a
    // console of the test's own where it has none, its standard handles kept.
    if (GetConsoleWindow() == nullptr) {
      const HANDLE kept[] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_ERROR_HANDLE)};
      AllocConsole();
      SetStdHandle(STD_INPUT_HANDLE, kept[0]);
      SetStdHandle(STD_OUTPUT_HANDLE, kept[1]);
      SetStdHandle(STD_ERROR_HANDLE, kept[2]);
    }
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE child_in = nullptr;
    HANDLE child_out = nullptr;
    ASSERT_TRUE(CreatePipe(&child_in, &to_child_, &inherited, 0));
    ASSERT_TRUE(CreatePipe(&from_child_, &child_out, &inherited, 0));
    SetHandleInformation(to_child_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(from_child_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_in;
    startup.hStdOutput = child_out;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::wstring program(MAX_PATH, L'\0');
    program.resize(GetModuleFileNameW(nullptr, program.data(), MAX_PATH));
    program = program.substr(0, program.find_last_of(L"\\/") + 1) + L"" STOP_TEST_CHILD;
    std::wstring command = L"\"" + program + L"\"";
    const bool started = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP,
                                        nullptr, nullptr, &startup, &child_);
    CloseHandle(child_in);
    CloseHandle(child_out);
    ASSERT_TRUE(started) << "error " << GetLastError();
    ASSERT_EQ(line(), "ready");
  }
  void TearDown() override {
    if (child_.hProcess != nullptr) {
      TerminateProcess(child_.hProcess, 1);  // when a case failed before the end
      CloseHandle(child_.hProcess);
      CloseHandle(child_.hThread);
    }
    CloseHandle(to_child_);
    CloseHandle(from_child_);
  }

  // The child's next line, without its end ("" when it ended).
  std::string line() {
    std::string text;
    char c;
    DWORD read = 0;
    while (ReadFile(from_child_, &c, 1, &read, nullptr) && read == 1 && c != '\n') text += c;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
  }
  // Tells the child that its closing is done, and returns its exit status.
  DWORD closed() {
    DWORD written = 0;
    WriteFile(to_child_, "\n", 1, &written, nullptr);
    WaitForSingleObject(child_.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(child_.hProcess, &status);
    return status;
  }
  // The child's hidden window.
  HWND window() const {
    struct Search {
      DWORD process;
      HWND found;
    } search{child_.dwProcessId, nullptr};
    EnumWindows(
        [](HWND candidate, LPARAM context) -> BOOL {
          auto& wanted = *reinterpret_cast<Search*>(context);
          DWORD process = 0;
          GetWindowThreadProcessId(candidate, &process);
          wchar_t name[64] = {};
          GetClassNameW(candidate, name, 64);
          if (process != wanted.process || std::wstring(name) != stop_window_class) return TRUE;
          wanted.found = candidate;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  PROCESS_INFORMATION child_{};
  HANDLE to_child_ = nullptr;
  HANDLE from_child_ = nullptr;
};

TEST_F(StopsFromOutside, CtrlBreakAtTheProcessGroupClosesWithTheGraceAndCtrlCsStatus) {
  if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, child_.dwProcessId))
    GTEST_SKIP() << "no console to send Ctrl+Break through (error " << GetLastError() << ")";
  EXPECT_EQ(line(), "stop 2");
  EXPECT_EQ(closed(), 130u);
}

TEST_F(StopsFromOutside, LogOffIsAgreedToAndHoldsTheProcessUntilItHasClosed) {
  const HWND hidden = window();
  ASSERT_NE(hidden, nullptr) << "no hidden window of the child's";
  EXPECT_FALSE(IsWindowVisible(hidden));
  DWORD_PTR agreed = 0;
  ASSERT_TRUE(SendMessageTimeoutW(hidden, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_BLOCK, 10000, &agreed));
  EXPECT_EQ(agreed, static_cast<DWORD_PTR>(TRUE));
  std::atomic<bool> answered{false};
  std::thread end_session([hidden, &answered] {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(hidden, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_BLOCK, 60000, &result);
    answered = true;
  });
  EXPECT_EQ(line(), "stop 15 hurried");
  EXPECT_FALSE(answered) << "the window's handler returned while the program was still closing";
  EXPECT_EQ(closed(), 143u);
  end_session.join();
}
#endif

}  // namespace
