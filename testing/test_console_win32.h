// A console of the test process's own, for the tests of what the programs do on one: standard
// input on it, and keys typed into it as a person would.
#pragma once

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

/// Makes the process a console of its own, once, which no other process shares, keeping its
/// standard handles (CTest's pipes); true when it has one. Made once for every test of the
/// process and kept: under Wine letting a console go does not return (a test process under Wine
/// starts without one, so nothing is let go there).
inline bool test_console() {
  static const bool made = [] {
    const HANDLE kept[] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_ERROR_HANDLE)};
    FreeConsole();
    const bool allocated = AllocConsole();
    SetStdHandle(STD_INPUT_HANDLE, kept[0]);
    SetStdHandle(STD_OUTPUT_HANDLE, kept[1]);
    SetStdHandle(STD_ERROR_HANDLE, kept[2]);
    return allocated;
  }();
  return made;
}

/// A fixture whose standard input (descriptor 0, std::cin) is the test's console while it runs.
class OnATestConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_console()) GTEST_SKIP() << "no console could be made";
    keys_ = open(L"CONIN$");
    screen_ = open(L"CONOUT$");
    saved_input_ = _dup(0);
    const int console_input = _open_osfhandle(reinterpret_cast<intptr_t>(open(L"CONIN$")), _O_RDONLY);
    _dup2(console_input, 0);
    _close(console_input);
  }
  void TearDown() override {
    if (saved_input_ >= 0) {
      _dup2(saved_input_, 0);
      _close(saved_input_);
    }
    std::cin.clear();
    std::clearerr(stdin);
    if (keys_ != nullptr) CloseHandle(keys_);
    if (screen_ != nullptr) CloseHandle(screen_);
  }

  static HANDLE open(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  // The keys of `text` pressed and let go, in order (a CR for Enter).
  void type(const std::wstring& text) {
    std::vector<INPUT_RECORD> keys;
    for (const wchar_t c : text)
      for (const BOOL down : {TRUE, FALSE}) {
        INPUT_RECORD key{};
        key.EventType = KEY_EVENT;
        key.Event.KeyEvent.bKeyDown = down;
        key.Event.KeyEvent.wRepeatCount = 1;
        key.Event.KeyEvent.wVirtualKeyCode = c == L'\r' ? VK_RETURN : 0;
        key.Event.KeyEvent.uChar.UnicodeChar = c;
        keys.push_back(key);
      }
    DWORD written = 0;
    ASSERT_TRUE(WriteConsoleInputW(keys_, keys.data(), static_cast<DWORD>(keys.size()), &written));
  }
  // What the console shows, its lines one after the other.
  std::wstring shown() const {
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    GetConsoleScreenBufferInfo(screen_, &screen);
    std::wstring text(static_cast<std::size_t>(screen.dwSize.X) * static_cast<std::size_t>(screen.dwCursorPosition.Y + 1), L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(screen_, text.data(), static_cast<DWORD>(text.size()), COORD{0, 0}, &read);
    return text.substr(0, read);
  }

  HANDLE keys_ = nullptr;
  HANDLE screen_ = nullptr;
  int saved_input_ = -1;
};
