#include "platform/console_title.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include "testing/test_console_win32.h"
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
// The console window shows the title, text outside ASCII included.
TEST(ConsoleTitle, TheWindowShowsIt) {
  if (!test_console()) GTEST_SKIP() << "no console could be made";
  show_console_title("signal-reader: connected, 3 commands today \xe2\x80\x94 J\xc3\xbcrgen\xe2\x80\xa6");
  wchar_t shown[256] = {};
  GetConsoleTitleW(shown, 256);
  EXPECT_EQ(std::wstring(shown), L"signal-reader: connected, 3 commands today \u2014 J\u00fcrgen\u2026");
}
#else
// A terminal's title is the terminal's: nothing is written, no escape sequence either, on
// standard output or error, whatever they are.
TEST(ConsoleTitle, NothingIsWrittenOnLinux) {
  std::FILE* capture = std::tmpfile();
  ASSERT_NE(capture, nullptr);
  std::fflush(stdout);
  std::fflush(stderr);
  const int saved[] = {dup(1), dup(2)};
  dup2(fileno(capture), 1);
  dup2(fileno(capture), 2);
  show_console_title("signal-reader: connected, 3 commands today");
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(saved[0], 1);
  dup2(saved[1], 2);
  close(saved[0]);
  close(saved[1]);
  std::fseek(capture, 0, SEEK_END);
  EXPECT_EQ(std::ftell(capture), 0L);
  std::fclose(capture);
}
#endif

}  // namespace
