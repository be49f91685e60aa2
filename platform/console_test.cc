#include "platform/console.h"

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/utf16.h"
#include "testing/test_pipe.h"

#ifdef _WIN32
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include "platform/process_end.h"
#include "testing/test_console_win32.h"
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
constexpr const char* null_device = "NUL";
#else
constexpr const char* null_device = "/dev/null";
#endif

// What the Windows console gives as typed text, in UTF-8: pairs of surrogates (also split over
// reads), and a surrogate without its partner as U+FFFD rather than a broken byte sequence.
TEST(Console, TypedTextInUtf16BecomesUtf8) {
  struct Case {
    const char* name;
    std::u16string typed;
    std::string text;
  };
  const Case cases[] = {
      {"ASCII", u"+4915112345678", "+4915112345678"},
      {"two and three bytes", u"p\u00e4ss \u20ac \u0416", "p\xc3\xa4ss \xe2\x82\xac \xd0\x96"},
      {"a pair of surrogates", u"\U0001F642x", "\xf0\x9f\x99\x82x"},
      {"a lone trailing surrogate", {u'a', char16_t{0xDE42}, u'b'}, "a\xef\xbf\xbd" "b"},
      {"a leading surrogate without its partner", {char16_t{0xD83D}, u'b'}, "\xef\xbf\xbd" "b"},
      {"a leading surrogate at the end", {u'a', char16_t{0xD83D}}, "a\xef\xbf\xbd"},
  };
  for (const Case& c : cases) {
    std::string out;
    Utf16ToUtf8 text;
    for (const char16_t unit : c.typed) text.add(unit, out);
    text.finish(out);
    EXPECT_EQ(out, c.text) << c.name;
  }
}

// Standard input that is a pipe (a service, a script) gives its bytes as they are, UTF-8 and a
// CR before the LF included, for the hidden line as for the other; nothing is echoed.
TEST(Console, APipeCarriesItsBytesUnchanged) {
  int ends[2];
  ASSERT_EQ(make_test_pipe(ends), 0);
  const std::string typed = "J\xc3\xbcrgen \xf0\x9f\x99\x82\r\np\xc3\xa4ss \xe2\x82\xac\n";
  ASSERT_EQ(write(ends[1], typed.data(), static_cast<unsigned>(typed.size())), static_cast<int>(typed.size()));
  close(ends[1]);
  const int saved = dup(0);
  ASSERT_EQ(dup2(ends[0], 0), 0);
  close(ends[0]);
  set_up_standard_streams();

  EXPECT_FALSE(is_terminal(stdin));
  std::string line;
  std::ostringstream echo;
  EXPECT_TRUE(read_console_line(std::cin, line));
  EXPECT_EQ(line, "J\xc3\xbcrgen \xf0\x9f\x99\x82\r");
  EXPECT_TRUE(read_hidden_console_line(std::cin, echo, line));
  EXPECT_EQ(line, "p\xc3\xa4ss \xe2\x82\xac");
  EXPECT_FALSE(read_console_line(std::cin, line)) << "the input ended";
  EXPECT_EQ(echo.str(), "");

  dup2(saved, 0);
  close(saved);
  std::cin.clear();
  std::clearerr(stdin);
}

// A stream other than standard input is read as it is; a file and the null device are no
// terminal (Windows' C runtime takes the null device for one).
TEST(Console, OnlyAConsoleIsATerminal) {
  std::istringstream in("first\r\nsecond");
  std::ostringstream echo;
  std::string line;
  EXPECT_TRUE(read_hidden_console_line(in, echo, line));
  EXPECT_EQ(line, "first\r");
  EXPECT_TRUE(read_console_line(in, line));
  EXPECT_EQ(line, "second");
  EXPECT_EQ(echo.str(), "");

  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(is_terminal(file));
  std::fclose(file);
  std::FILE* null = std::fopen(null_device, "w");
  ASSERT_NE(null, nullptr);
  EXPECT_FALSE(is_terminal(null));
  std::fclose(null);
}

#ifdef _WIN32
// A console of the test's own, into which the test types as a person would.
class OnAConsole : public OnATestConsole {};

// What is typed arrives in UTF-8 without its line end, outside ASCII too; the hidden line is
// not shown (and its Enter is printed afterwards), and the echo is back after it.
TEST_F(OnAConsole, TypedLinesArriveInUtf8AndTheHiddenOneIsNotShown) {
  std::string line;
  std::ostringstream echo;
  EXPECT_TRUE(is_terminal(stdin));
  type(L"J\u00fcrgen \U0001F642\r");
  ASSERT_TRUE(read_console_line(std::cin, line));
  EXPECT_EQ(line, "J\xc3\xbcrgen \xf0\x9f\x99\x82");
  type(L"p\u00e4ss \u20ac\r");
  ASSERT_TRUE(read_hidden_console_line(std::cin, echo, line));
  EXPECT_EQ(line, "p\xc3\xa4ss \xe2\x82\xac");
  EXPECT_EQ(echo.str(), "\n");
  const std::wstring screen = shown();
  EXPECT_NE(screen.find(L"J\u00fcrgen"), std::wstring::npos) << "the typed line is shown";
  EXPECT_EQ(screen.find(L"p\u00e4ss"), std::wstring::npos) << "the password is not shown";
  DWORD mode = 0;
  GetConsoleMode(keys_, &mode);
  EXPECT_NE(mode & ENABLE_ECHO_INPUT, 0u) << "the echo is back";
}

// Where standard error is a console, the console shows UTF-8 while the program runs. (That its
// own code page is back at the end, run by the process's end, is not seen from inside.)
TEST_F(OnAConsole, TheConsoleShowsUtf8WhileTheProgramRuns) {
  ASSERT_TRUE(SetConsoleOutputCP(437));
  const int saved_error = _dup(2);
  const int console = _open_osfhandle(reinterpret_cast<intptr_t>(open(L"CONOUT$")), _O_WRONLY);
  _dup2(console, 2);
  _close(console);
  set_up_standard_streams();
  const UINT shown = GetConsoleOutputCP();
  _dup2(saved_error, 2);
  _close(saved_error);
  EXPECT_EQ(shown, static_cast<UINT>(CP_UTF8));
}
#endif

}  // namespace
