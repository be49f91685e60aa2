// UTF-16 as the Windows console gives typed text, turned into the UTF-8 used everywhere inside
// the programs. Portable, so that it is tested on every system.
#pragma once

#include <string>

/// Appends UTF-16 code units to UTF-8 text, a pair of surrogates also when it arrives split over
/// two calls; a surrogate without its partner becomes U+FFFD.
class Utf16ToUtf8 {
 public:
  /// Appends the text of `unit` (or keeps a leading surrogate for the next unit) to `out`.
  void add(char16_t unit, std::string& out);
  /// Ends the text: a leading surrogate still kept becomes U+FFFD.
  void finish(std::string& out);

 private:
  char16_t pending_ = 0;  // a leading surrogate waiting for its trailing one
};
