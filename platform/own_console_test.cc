#include "platform/own_console.h"

#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "testing/test_pipe.h"

#ifdef _WIN32
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include "testing/test_console_win32.h"
#else
#include <unistd.h>
#endif

namespace {

// Input from a pipe (a service, a script, a test) never waits, on any system: the wait returns
// at once and prints nothing, though nothing will ever come.
TEST(OwnConsole, InputThatIsNoConsoleNeverWaits) {
  int ends[2];
  ASSERT_EQ(make_test_pipe(ends), 0);
  const int saved = dup(0);
  ASSERT_EQ(dup2(ends[0], 0), 0);
  close(ends[0]);
  std::ostringstream out;
  const bool own = console_window_is_own();
  wait_for_enter_in_own_console(out);
  dup2(saved, 0);
  close(saved);
  close(ends[1]);
  EXPECT_FALSE(own);
  EXPECT_EQ(out.str(), "");
}

#ifdef _WIN32
// The test process alone in a console of its own, standard input on it.
class OnAConsoleOfItsOwn : public OnATestConsole {};

// Keys pressed while the program ran do not close the window; Enter pressed once the prompt is
// shown does.
TEST_F(OnAConsoleOfItsOwn, OnlyEnterPressedAfterThePromptEndsTheWait) {
  ASSERT_TRUE(console_window_is_own()) << "the console is the test's alone";
  type(L"x\r");  // typed ahead
  std::atomic<bool> done{false};
  std::atomic<int> pressed{0};
  std::thread person([this, &done, &pressed] {
    // Again and again until it is seen: the moment the wait begins is not known from outside.
    while (!done) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (done) break;
      ++pressed;
      type(L"\r");
    }
  });
  std::ostringstream out;
  wait_for_enter_in_own_console(out);
  done = true;
  person.join();
  EXPECT_GE(pressed, 1) << "the key typed ahead ended the wait";
  EXPECT_EQ(out.str(), "Press Enter to close this window.\n");
}

// A program started in the ways Windows starts one, each with a child of the test's own that
// tells whether its window was its own and waits as the reader does at a failure's end.
class StartedAs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_console()) GTEST_SKIP() << "no console could be made";
  }
  void TearDown() override {
    if (child_.hProcess == nullptr) return;
    TerminateProcess(child_.hProcess, 1);
    CloseHandle(child_.hProcess);
    CloseHandle(child_.hThread);
  }

  // Starts the child with the creation `flags`; `input`, when given, is its standard input, the
  // others its console's (or none).
  void start(DWORD flags, HANDLE input = nullptr, const std::wstring& argument = L"") {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (input != nullptr) {
      startup.dwFlags = STARTF_USESTDHANDLES;
      startup.hStdInput = input;
    }
    std::wstring program(MAX_PATH, L'\0');
    program.resize(GetModuleFileNameW(nullptr, program.data(), MAX_PATH));
    program = program.substr(0, program.find_last_of(L"\\/") + 1) + L"" OWN_CONSOLE_TEST_CHILD;
    std::wstring command = L"\"" + program + L"\"" + (argument.empty() ? L"" : L" " + argument);
    ASSERT_TRUE(CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, input != nullptr, flags, nullptr, nullptr,
                               &startup, &child_))
        << "error " << GetLastError();
  }
  // The child's exit status once it ended within `ms`; STILL_ACTIVE when it still runs then.
  DWORD status_after(DWORD ms) {
    if (WaitForSingleObject(child_.hProcess, ms) != WAIT_OBJECT_0) return STILL_ACTIVE;
    DWORD status = 0;
    GetExitCodeProcess(child_.hProcess, &status);
    return status;
  }
  static HANDLE inherited(const wchar_t* name) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                       nullptr);
  }

  PROCESS_INFORMATION child_{};
};

// As from the explorer, a shortcut or the Startup folder: a console of its own, which waits
// (here it is still waiting a second later, nobody pressing Enter).
TEST_F(StartedAs, AProgramWithAConsoleOfItsOwnWaitsForEnter) {
  start(CREATE_NEW_CONSOLE);
  EXPECT_EQ(status_after(1000), STILL_ACTIVE) << "it did not wait";
}

// A stop (Ctrl+C, the window closed) during the wait ends it at once.
TEST_F(StartedAs, AStopDuringTheWaitEndsIt) {
  start(CREATE_NEW_CONSOLE, nullptr, L"stop");
  EXPECT_EQ(status_after(30000), 100u + 2u) << "100: its own window; 2: Ctrl+C";
}

// As from cmd or PowerShell: the shell's console, shared; and a console of its own whose
// standard input is a pipe, or no console at all: none waits.
TEST_F(StartedAs, AProgramThatSharesItsConsoleOrReadsNoConsoleDoesNotWait) {
  {
    SCOPED_TRACE("the shell's console");
    const HANDLE console = inherited(L"CONIN$");
    start(0, console);
    CloseHandle(console);
    EXPECT_EQ(status_after(30000), 200u);
    TearDown();
    child_ = {};
  }
  {
    SCOPED_TRACE("its own console, input from a pipe");
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inherit, 0));
    start(CREATE_NEW_CONSOLE, read_end);
    CloseHandle(read_end);
    EXPECT_EQ(status_after(30000), 200u);
    CloseHandle(write_end);
    TearDown();
    child_ = {};
  }
  {
    SCOPED_TRACE("no console");
    start(DETACHED_PROCESS);
    EXPECT_EQ(status_after(30000), 200u);
  }
}
#endif

}  // namespace
