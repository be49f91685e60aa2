/*
 * Turns UTF-16 code units into UTF-8 one unit at a time. add keeps a leading surrogate in pending_
 * until the next unit shows whether it completes a pair, and finish turns a leading surrogate
 * still kept into U+FFFD.
 */
#include "platform/utf16.h"

namespace {

// Writes c in one to four bytes, chosen by its size; for example U+00E9 (0xE9) takes the two-byte
// branch and gives 0xC0|0x03 = 0xC3, then 0x80|0x29 = 0xA9.
void append_code_point(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

constexpr char32_t replacement = 0xFFFD;
bool is_leading(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_trailing(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

void Utf16ToUtf8::add(char16_t unit, std::string& out) {
  if (pending_ != 0) {
    const char16_t leading = pending_;
    pending_ = 0;
    if (is_trailing(unit)) {
      // Joins the pair: 0xD83D then 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      append_code_point(0x10000 + ((static_cast<char32_t>(leading) - 0xD800) << 10) + (static_cast<char32_t>(unit) - 0xDC00), out);
      return;
    }
    // The kept leading surrogate had no partner; the current unit is still handled below, so it
    // may itself start a new pair.
    append_code_point(replacement, out);
  }
  if (is_leading(unit)) {
    pending_ = unit;
  } else {
    append_code_point(is_trailing(unit) ? replacement : unit, out);
  }
}

void Utf16ToUtf8::finish(std::string& out) {
  if (pending_ != 0) append_code_point(replacement, out);
  pending_ = 0;
}
