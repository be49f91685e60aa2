#include "platform/environment.h"

#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace {

// Sets the variable as the system's own interface does (on Windows the wide one, as a shell
// or the Task Scheduler would); nothing for `value` unsets it.
void set_variable(const char* name, const wchar_t* value, const char* value_utf8) {
#ifdef _WIN32
  (void)value_utf8;
  const std::wstring wide_name(name, name + std::char_traits<char>::length(name));
  SetEnvironmentVariableW(wide_name.c_str(), value);
#else
  (void)value;
  if (value_utf8 == nullptr)
    unsetenv(name);
  else
    setenv(name, value_utf8, 1);
#endif
}

TEST(EnvironmentVariable, TellsUnsetFromEmptyAndGivesTheValueInUtf8) {
  struct Case {
    const char* name;
    const wchar_t* wide;  // nullptr: unset
    const char* utf8;
    std::optional<std::string> expected;
  };
  const std::string long_value(300, 'x');  // longer than a first guess at the size
  const std::wstring long_wide(300, L'x');
  const Case cases[] = {
      {"unset", nullptr, nullptr, std::nullopt},
      {"empty", L"", "", ""},
      {"plain", L"socks5://127.0.0.1:1080", "socks5://127.0.0.1:1080", "socks5://127.0.0.1:1080"},
      {"a folder outside ASCII", L"C:\\Users\\J\u00fcrgen \u0416\\MQL4\\Files", "C:\\Users\\J\xc3\xbcrgen \xd0\x96\\MQL4\\Files",
       "C:\\Users\\J\xc3\xbcrgen \xd0\x96\\MQL4\\Files"},
      {"long", long_wide.c_str(), long_value.c_str(), long_value},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_variable("SIGNAL_READER_ENVIRONMENT_TEST", c.wide, c.utf8);
    EXPECT_EQ(environment_variable("SIGNAL_READER_ENVIRONMENT_TEST"), c.expected);
  }
  set_variable("SIGNAL_READER_ENVIRONMENT_TEST", nullptr, nullptr);
}

}  // namespace
