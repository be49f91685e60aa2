#include "signals/unicode.h"

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

#include <cstring>
#include <memory>
#include <utility>
#include <stdexcept>

namespace {

// One case map for the whole program: opening it per call would dominate a short message.
UCaseMap* root_case_map() {
  static const std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    UCaseMap* m = ucasemap_open("", 0, &status);
    if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU case map: ") + u_errorName(status));
    return std::unique_ptr<UCaseMap, decltype(&ucasemap_close)>(m, &ucasemap_close);
  }();
  return map.get();
}

}  // namespace

std::string general_path::upper_case(std::string_view text) {
  if (text.empty()) return {};
  // Upper-casing may lengthen the text (at most threefold per UTF-16 unit); retry once if short.
  std::string result(text.size() + text.size() / 2 + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucasemap_utf8ToUpper(root_case_map(), result.data(),
                                           static_cast<int32_t>(result.size()), text.data(),
                                           static_cast<int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      result.assign(static_cast<std::size_t>(n), '\0');
      continue;
    }
    if (U_FAILURE(status)) throw std::runtime_error(std::string("upper-casing failed: ") + u_errorName(status));
    result.resize(static_cast<std::size_t>(n));
    return result;
  }
  throw std::runtime_error("upper-casing failed: buffer too small");
}

namespace {

constexpr std::uint64_t high_bits = 0x8080808080808080ULL;
constexpr std::uint64_t each_byte(unsigned char b) { return 0x0101010101010101ULL * b; }

}  // namespace

bool is_ascii(std::string_view text) {
  // Eight bytes at a time: most posts are plain ASCII, and this runs on every message.
  const char* p = text.data();
  std::size_t n = text.size();
  std::uint64_t seen = 0;
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    seen |= word;
  }
  for (; n > 0; ++p, --n) seen |= static_cast<unsigned char>(*p);
  return (seen & high_bits) == 0;
}

namespace {

// The rest of upper_case once a byte beyond ASCII came, from byte `from` of `text` on (`result`
// holds the text, upper-cased before `from`): ASCII byte by byte, each other character kept
// where ICU says upper-casing leaves it as it is, or else the whole text through ICU.
std::string upper_case_beyond_ascii(std::string_view text, std::string result, std::size_t from) {
  for (std::size_t i = from; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (byte >= 'a' && byte <= 'z') result[i] = static_cast<char>(byte - ('a' - 'A'));
      ++i;
      continue;
    }
    const int32_t c = next_code_point(text, i);
    if (c < 0 || u_hasBinaryProperty(c, UCHAR_CHANGES_WHEN_UPPERCASED)) return general_path::upper_case(text);
  }
  return result;
}

}  // namespace

std::string upper_case(std::string_view text) {
  // In the root locale upper-casing looks at no neighbour: each character maps on its own. The
  // upper case of an ASCII character is its ASCII upper case (a-z only), so ASCII needs no case
  // mapping; nor does a character that ICU says upper-casing leaves as it is (an emoji, a symbol,
  // CJK), which its property tells without the case mapping's machinery. A text with any other
  // character (or an ill-formed sequence) goes through ICU whole.
  std::string result(text);
  char* const start = result.data();
  char* p = start;
  std::size_t n = result.size();
  // Eight ASCII bytes at a time: a byte's high bit is set after adding 0x80 - 'a' when it is 'a'
  // or above, after adding 0x80 - 'z' - 1 when it is above 'z'; neither sum carries into the
  // next byte while every byte is below 0x80.
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if (word & high_bits) return upper_case_beyond_ascii(text, std::move(result), static_cast<std::size_t>(p - start));
    const std::uint64_t from_a = word + each_byte(0x80 - 'a');
    const std::uint64_t above_z = word + each_byte(0x80 - 'z' - 1);
    word ^= ((from_a & ~above_z) & high_bits) >> 2;  // 0x20 for each lower-case letter
    std::memcpy(p, &word, 8);
  }
  for (; n > 0; ++p, --n) {
    const auto c = static_cast<unsigned char>(*p);
    if (c >= 0x80) return upper_case_beyond_ascii(text, std::move(result), static_cast<std::size_t>(p - start));
    if (c >= 'a' && c <= 'z') *p = static_cast<char>(c - ('a' - 'A'));
  }
  return result;
}

bool general_path::is_digit(char32_t c) {
  const auto type = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE);
  return type == U_NT_DECIMAL || type == U_NT_DIGIT;
}

bool general_path::is_control(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_CONTROL_CHAR; }

// Of ASCII, only 0-9 are digits and only C0 and DEL are control characters.
bool is_digit(char32_t c) { return c < 0x80 ? c >= '0' && c <= '9' : general_path::is_digit(c); }

bool is_control(char32_t c) { return c < 0x80 ? c < 0x20 || c == 0x7F : general_path::is_control(c); }

int32_t next_code_point(std::string_view text, std::size_t& i) {
  UChar32 c;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  auto index = static_cast<int32_t>(i);
  U8_NEXT(bytes, index, length, c);
  i = static_cast<std::size_t>(index);
  return c;
}

std::size_t first_digit(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {  // ASCII fast path
      if (byte >= '0' && byte <= '9') return start;
      ++i;
      continue;
    }
    const UChar32 c = next_code_point(text, i);
    if (c >= 0 && is_digit(static_cast<char32_t>(c))) return start;
  }
  return std::string_view::npos;
}

std::string number_scan(std::string_view text) {
  // The kept bytes gather on the stack and go into the result in pieces: most results are a
  // handful of ASCII digits, and appending them one by one would cost more than the scan.
  std::string result;
  char kept[64];
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {  // ASCII fast path
      if ((byte >= '0' && byte <= '9') || byte == '.') {
        if (count == sizeof kept) result.append(kept, std::exchange(count, 0));
        kept[count++] = static_cast<char>(byte);
      }
      ++i;
      continue;
    }
    const std::size_t start = i;
    const UChar32 c = next_code_point(text, i);
    if (c >= 0 && is_digit(static_cast<char32_t>(c))) {
      result.append(kept, std::exchange(count, 0));
      result.append(text.substr(start, i - start));
    }
  }
  result.append(kept, count);
  return result;
}

std::size_t general_path::first_digit(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const UChar32 c = next_code_point(text, i);
    if (c >= 0 && general_path::is_digit(static_cast<char32_t>(c))) return start;
  }
  return std::string_view::npos;
}

std::string general_path::number_scan(std::string_view text) {
  std::string result;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const UChar32 c = next_code_point(text, i);
    if (c == '.' || (c >= 0 && general_path::is_digit(static_cast<char32_t>(c))))
      result.append(text.substr(start, i - start));
  }
  return result;
}
