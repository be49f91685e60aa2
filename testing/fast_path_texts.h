// Test support for the fast paths' tests: texts chosen for the cases where case mapping, digits
// and control characters are special, and many generated texts, ASCII and not, well-formed and
// not, on which each shortcut is held to its general twin.
#pragma once

#include <cstddef>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "signals/unicode.h"

// Texts where the general way does something other than the ASCII mapping, or where the two
// ways meet: the shortcut must take exactly the plain ASCII ones.
inline const char* const chosen[] = {
    "",
    "eurusd | buy @ 1.1\nsl 1.0\ntp1 1.2",
    "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 `~!@#$%^&*()-_=+[]{}\\|;:'\",<.>/?",
    "tab\there\r\nnull\x01\x02\x1f del\x7f end",
    "stra\xC3\x9F" "e",          // ß becomes SS
    "\xEF\xAC\x81x",             // the ligature fi becomes FI
    "i\xC4\xB1\xC4\xB0",         // dotless ı and dotted İ
    "\xCF\x83\xCF\x82",          // σ and final ς both become Σ
    "\xC5\x89",                  // ŉ becomes ʼN
    "\xC7\x85",                  // the title-case digraph ǅ
    "e\xCC\x81",                 // e and a combining acute accent
    "\xD9\xA1\xD9\xAB\xD9\xA2",  // Arabic-Indic digits and decimal separator
    "\xC2\xB2\xE2\x91\xA2",      // superscript two, circled three
    "\xEF\xBC\x91.\xEF\xBC\x95", // full-width digits
    "\xC2\x85 \xC2\x9F \xC2\xA0",// NEL and another C1 control, a no-break space
    "TP1\xD9\xA2 TARGET 2 PROFIT3",
    "\xF0\x9F\x94\xA5 buy",      // an emoji before ASCII
    "x\x80y", "\xC3", "\xE2\x82", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF\xFE",  // ill-formed
    "EUR/USD,x | y", "A,B/C\x05|",
};

// Generated texts: pieces drawn from ASCII letters of both cases, digits, the characters the
// parsers look for, control characters, multi-byte characters and stray bytes.
inline std::vector<std::string> generated(std::size_t count) {
  static const char* const pieces[] = {
      "a", "z", "A", "Z", "m", "0", "1", "9", ".", " ", "  ", "/", ",", "|", "(", ")", "@", ":", "\n", "\r", "\t",
      "\x01", "\x7f", "TP", "tp", "SL", "target", "PROFIT", "BUY STOP", "sell limit", "http", "REPLY:",
      "\xC3\x9F", "\xC3\xA9", "\xC4\xB1", "\xCF\x82", "\xD9\xA3", "\xC2\xB2", "\xEF\xBC\x95", "\xC2\x85",
      "\xE2\x80\x94", "\xF0\x9F\x91\x8D", "\x80", "\xC3", "\xFF"};
  std::mt19937 random(20240304);  // the same texts on every run
  std::uniform_int_distribution<std::size_t> length(0, 40);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
  std::bernoulli_distribution ascii_only(0.5);
  std::vector<std::string> texts;
  for (std::size_t n = 0; n < count; ++n) {
    std::string text;
    const bool ascii = ascii_only(random);
    for (std::size_t i = length(random); i > 0; --i) {
      const char* p = pieces[piece(random)];
      if (ascii && !is_ascii(p)) continue;
      text += p;
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

inline std::vector<std::string> all_texts() {
  std::vector<std::string> texts(std::begin(chosen), std::end(chosen));
  for (std::string& text : generated(20000)) texts.push_back(std::move(text));
  return texts;
}

