/*
 * Text helpers over UTF-8 through ICU: upper-casing with one shared case map, Unicode digit and
 * control tests, code-point stepping, digit scans with ASCII fast paths, splitting into views, and
 * cutting combined text at "REPLY:" markers. The returned string_views point into the input, which
 * must outlive them. The scans skip ill-formed bytes rather than report them.
 */
#include "signals/text.h"

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

#include <memory>
#include <stdexcept>

namespace {

// One case map for the whole program: opening it per call would dominate a short message.
UCaseMap* root_case_map() {
  // A throw here leaves the static uninitialised, so the next call tries to open the map again.
  static const std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    UCaseMap* m = ucasemap_open("", 0, &status);
    if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU case map: ") + u_errorName(status));
    return std::unique_ptr<UCaseMap, decltype(&ucasemap_close)>(m, &ucasemap_close);
  }();
  return map.get();
}

}  // namespace

std::string upper_case(std::string_view text) {
  if (text.empty()) return {};
  // Upper-casing may lengthen the text (at most threefold per UTF-16 unit); retry once if short.
  std::string result(text.size() + text.size() / 2 + 16, '\0');
  // The first buffer is one and a half times the input plus 16 bytes, 22 for a 4-byte text. On
  // overflow ICU returns the needed length, the buffer takes that size and the second attempt uses
  // it; a second overflow falls through to the throw.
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

// Decimal digits of any script and Numeric_Type=Digit characters such as superscripts count;
// fractions and other numerics do not.
bool is_digit(char32_t c) {
  const auto type = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE);
  return type == U_NT_DECIMAL || type == U_NT_DIGIT;
}

// General category Cc covers C0, DEL and C1 codes, so tab, carriage return and NEL all count.
bool is_control(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_CONTROL_CHAR; }

// Needs i < text.size(). i moves past one code point, or past the bytes of an ill-formed sequence,
// for which the result is negative.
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

// Keeps ASCII digits and points, and other-script digits as their original bytes: "1.5x٢" gives
// "1.5٢". Non-ASCII points are dropped.
std::string number_scan(std::string_view text) {
  std::string result;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {  // ASCII fast path
      if ((byte >= '0' && byte <= '9') || byte == '.') result.push_back(static_cast<char>(byte));
      ++i;
      continue;
    }
    const std::size_t start = i;
    const UChar32 c = next_code_point(text, i);
    if (c >= 0 && is_digit(static_cast<char32_t>(c))) result.append(text.substr(start, i - start));
  }
  return result;
}

bool holds_any(std::string_view text, std::initializer_list<std::string_view> keywords) {
  for (const auto keyword : keywords)
    if (holds(text, keyword)) return true;
  return false;
}

namespace {
// Always at least one part: "A\nB\n" gives "A", "B" and an empty last part, and empty text gives
// one empty part.
std::vector<std::string_view> split_at(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}
}  // namespace

// Only '\n' splits, so a "\r" stays at the end of its line.
std::vector<std::string_view> split_lines(std::string_view text) { return split_at(text, '\n'); }

std::vector<std::string_view> split_words(std::string_view line) { return split_at(line, ' '); }

std::string_view first_word(std::string_view line) { return line.substr(0, line.find(' ')); }

namespace {
constexpr std::string_view reply_marker = "REPLY:";
}

std::string_view main_part(std::string_view combined) {
  return combined.substr(0, combined.find(reply_marker));
}

// Text between the first and second markers, or to the end: "A REPLY:B REPLY:C" gives "B ". Empty
// without a marker.
std::string_view reply_part(std::string_view combined) {
  const std::size_t first = combined.find(reply_marker);
  if (first == std::string_view::npos) return {};
  const std::string_view rest = combined.substr(first + reply_marker.size());
  return rest.substr(0, rest.find(reply_marker));
}

std::string_view cut_before_parenthesis(std::string_view line) { return line.substr(0, line.find('(')); }

// Labels are found by plain substring search, so also inside longer words; a per-byte flag drops a
// digit found by two labels only once.
std::string remove_target_indexes(std::string_view line) {
  static constexpr std::string_view labels[] = {"TP", "TARGET", "PROFIT"};
  std::vector<bool> removed(line.size(), false);
  for (const auto label : labels) {
    for (std::size_t at = line.find(label); at != std::string_view::npos; at = line.find(label, at + 1)) {
      std::size_t i = at + label.size();
      while (i < line.size() && line[i] == ' ') ++i;
      if (i >= line.size() || line[i] < '1' || line[i] > '9') continue;
      std::size_t after = i + 1;
      if (after < line.size()) {
        // The point test comes first, so "1.0850" keeps its "1"; next_code_point advances only the
        // copy `after`.
        if (line[after] == '.') continue;
        const UChar32 next = next_code_point(line, after);
        if (next >= 0 && is_digit(static_cast<char32_t>(next))) continue;
      }
      removed[i] = true;
    }
  }
  std::string result;
  result.reserve(line.size());
  for (std::size_t i = 0; i < line.size(); ++i)
    if (!removed[i]) result.push_back(line[i]);
  return result;
}
