#include "messaging/quick_update.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// TDLib writes an object's "@type" first.
constexpr std::string_view new_message_start = R"({"@type":"updateNewMessage",)";

// Deeper values go the general way; TDLib's messages nest a handful of levels.
constexpr int deepest = 64;

// One pass over the event's text that checks it as nlohmann-json does (RFC 8259: the grammar,
// escapes and surrogate pairs, well-formed UTF-8 in strings, nothing after the value but
// whitespace) and keeps only the values the reader uses. A post passes through once, front to
// back, with no tree and no allocation beyond the kept strings: on the live path, where every
// post finds the caches cold, that costs a fraction of a parser that builds a document. Every
// function returns false for a text that is no JSON, or one to leave to the general way.
class Scan {
 public:
  explicit Scan(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  // The value's first byte, after whitespace; 0 at the end.
  char peek() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    return p_ != end_ ? *p_ : '\0';
  }

  bool at_end() { return peek() == '\0' && p_ == end_; }

  // An object, each field's key decoded (a key may be escaped too) and handed to `field`, which
  // reads or skips its value.
  template <typename Field>
  bool object(Field field, int depth) {
    if (peek() != '{' || depth > deepest) return false;
    ++p_;
    if (peek() == '}') return ++p_, true;
    while (true) {
      std::string_view key;
      if (peek() != '"' || !read_key(key) || peek() != ':') return false;
      ++p_;
      if (!field(key, depth + 1)) return false;
      const char next = peek();
      ++p_;
      if (next == '}') return true;
      if (next != ',') return false;
    }
  }

  // Any value, checked and dropped.
  bool skip(int depth) {
    switch (peek()) {
      case '{': return object([this](std::string_view, int inner) { return skip(inner); }, depth);
      case '[':
        if (depth > deepest) return false;
        ++p_;
        if (peek() == ']') return ++p_, true;
        while (true) {
          if (!skip(depth + 1)) return false;
          const char next = peek();
          ++p_;
          if (next == ']') return true;
          if (next != ',') return false;
        }
      case '"': return string(nullptr);
      case 't': return word("true");
      case 'f': return word("false");
      case 'n': return word("null");
      default: {
        bool whole = false;
        std::int64_t ignored = 0;
        return number(whole, ignored);
      }
    }
  }

  // A whole number as td_objects' integer() reads it: its value, 0 for a value of another kind.
  // False for a number with a fraction or an exponent, or beyond 64 bits, which nlohmann-json
  // keeps as a floating-point number: the general way reads those.
  bool integer(std::int64_t& out, int depth) {
    out = 0;
    const char first = peek();
    if (first != '-' && (first < '0' || first > '9')) return skip(depth);
    bool whole = false;
    return number(whole, out) && whole;
  }

  // A string as text_field() reads it: its text, "" for a value of another kind.
  bool text(std::string& out, int depth) {
    out.clear();
    if (peek() != '"') return skip(depth);
    return string(&out);
  }

  // True when the value is something other than null.
  bool not_null(bool& out, int depth) {
    out = peek() != 'n';
    return skip(depth);
  }

  // A string at the cursor, decoded into `out` when given.
  bool string(std::string* out) {
    ++p_;  // the opening quote
    while (true) {
      const char* run = p_;
      p_ = plain_run(p_);
      if (out != nullptr) out->append(run, static_cast<std::size_t>(p_ - run));
      if (p_ == end_) return false;
      const auto byte = static_cast<unsigned char>(*p_);
      if (byte == '"') return ++p_, true;
      if (byte < 0x20) return false;  // a control character must be escaped
      if (byte == '\\') {
        if (!escape(out)) return false;
        continue;
      }
      const char* start = p_;
      if (!utf8()) return false;
      if (out != nullptr) out->append(start, static_cast<std::size_t>(p_ - start));
    }
  }

  // An object's key: a view of the text itself when it holds no escape (TDLib's keys never
  // do), else decoded into key_, which a nested object's keys then take over once its field was
  // told apart.
  bool read_key(std::string_view& key) {
    const char* start = p_ + 1;  // after the opening quote
    const char* stop = plain_run(start);
    if (stop != end_ && *stop == '"') {
      key = std::string_view(start, static_cast<std::size_t>(stop - start));
      p_ = stop + 1;
      return true;
    }
    key_.clear();
    if (!string(&key_)) return false;
    key = key_;
    return true;
  }

 private:
  // The end of the plain bytes from `at` on: the first quote, escape, control character or byte
  // beyond ASCII, or the text's end. Eight bytes at a time, and the stop found in the word by its
  // bit rather than byte by byte: on the live path every post finds the branch predictors cold,
  // and most of a post is such runs.
  const char* plain_run(const char* at) const {
    while (end_ - at >= 8) {
      std::uint64_t word;
      std::memcpy(&word, at, 8);
      if (const std::uint64_t stops = stops_in(word); stops != 0) {
        // Little-endian, the word's low byte is its first in memory; elsewhere the bytes go one by one.
        if constexpr (std::endian::native == std::endian::little) return at + first_byte(stops);
        break;
      }
      at += 8;
    }
    while (at != end_ && *at != '"' && *at != '\\' && static_cast<unsigned char>(*at) >= 0x20 &&
           static_cast<unsigned char>(*at) < 0x80)
      ++at;
    return at;
  }

  // The high bit of each of the eight bytes that is a quote, a backslash, below 0x20 or beyond
  // ASCII. The classic tests for a zero byte and for a byte below a bound may also mark a byte
  // above a marked one, through the borrow, never one below: the lowest mark is exact.
  static std::uint64_t stops_in(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    const auto zero_in = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    const std::uint64_t below_space = (word - ones * 0x20) & ~word & highs;
    return (word & highs) | below_space | zero_in(word ^ (ones * '"')) | zero_in(word ^ (ones * '\\'));
  }

  // The place of the word's lowest marked byte.
  static std::size_t first_byte(std::uint64_t marks) { return static_cast<std::size_t>(std::countr_zero(marks)) / 8; }

  bool word(std::string_view literal) {
    if (static_cast<std::size_t>(end_ - p_) < literal.size() || std::string_view(p_, literal.size()) != literal) return false;
    p_ += literal.size();
    return true;
  }

  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?; `whole` when it has neither fraction nor
  // exponent and fits the 64 bits that nlohmann-json keeps (signed when negative, else unsigned),
  // `value` then its value as integer() gives it. Any other number nlohmann-json reads as a
  // double and refuses where that overflows: one that might is left to the general way.
  bool number(bool& whole, std::int64_t& value) {
    const bool negative = p_ != end_ && *p_ == '-';
    if (negative) ++p_;
    if (p_ == end_ || *p_ < '0' || *p_ > '9') return false;
    std::uint64_t magnitude = 0;
    bool fits = true;
    std::int64_t integer_digits = 1;
    if (*p_ == '0') {
      ++p_;
    } else {
      for (integer_digits = 0; p_ != end_ && *p_ >= '0' && *p_ <= '9'; ++p_, ++integer_digits) {
        const auto digit = static_cast<std::uint64_t>(*p_ - '0');
        if (magnitude > (UINT64_MAX - digit) / 10) fits = false;
        else magnitude = magnitude * 10 + digit;
      }
    }
    whole = true;
    if (p_ != end_ && *p_ == '.') {
      whole = false;
      ++p_;
      if (!digits(nullptr)) return false;
    }
    std::int64_t exponent = 0;
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      whole = false;
      ++p_;
      const bool below = p_ != end_ && *p_ == '-';
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!digits(&exponent)) return false;
      if (below) exponent = 0;  // toward zero: never an overflow
    }
    // Below 10^300 a double never overflows.
    if ((!whole || !fits) && integer_digits + exponent > 300) return false;
    if (!whole) return true;
    if (negative) {
      // -9223372036854775808 is the last that fits
      if (!fits || magnitude > std::uint64_t{1} << 63) return whole = false, true;
      value = static_cast<std::int64_t>(0 - magnitude);
    } else {
      if (!fits) return whole = false, true;
      value = static_cast<std::int64_t>(magnitude);  // as integer() casts a large unsigned one
    }
    return true;
  }

  // One digit or more; their value, up to a bound that is plenty, into `value` when given.
  bool digits(std::int64_t* value) {
    if (p_ == end_ || *p_ < '0' || *p_ > '9') return false;
    for (; p_ != end_ && *p_ >= '0' && *p_ <= '9'; ++p_)
      if (value != nullptr && *value < 1000000) *value = *value * 10 + (*p_ - '0');
    return true;
  }

  bool hex4(std::uint32_t& unit) {
    if (end_ - p_ < 4) return false;
    unit = 0;
    for (int i = 0; i < 4; ++i, ++p_) {
      const char c = *p_;
      unit <<= 4;
      if (c >= '0' && c <= '9') unit |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') unit |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') unit |= static_cast<std::uint32_t>(c - 'A' + 10);
      else return false;
    }
    return true;
  }

  bool escape(std::string* out) {
    ++p_;  // the backslash
    if (p_ == end_) return false;
    const char c = *p_++;
    char plain = 0;
    switch (c) {
      case '"': plain = '"'; break;
      case '\\': plain = '\\'; break;
      case '/': plain = '/'; break;
      case 'b': plain = '\b'; break;
      case 'f': plain = '\f'; break;
      case 'n': plain = '\n'; break;
      case 'r': plain = '\r'; break;
      case 't': plain = '\t'; break;
      case 'u': return code_unit(out);
      default: return false;
    }
    if (out != nullptr) out->push_back(plain);
    return true;
  }

  // \uXXXX, a surrogate pair as two, into UTF-8.
  bool code_unit(std::string* out) {
    std::uint32_t code = 0;
    if (!hex4(code)) return false;
    if (code >= 0xDC00 && code <= 0xDFFF) return false;  // a low surrogate must follow a high one
    if (code >= 0xD800 && code <= 0xDBFF) {
      std::uint32_t low = 0;
      if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
      p_ += 2;
      if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    if (out == nullptr) return true;
    if (code < 0x80) {
      out->push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out->push_back(static_cast<char>(0xC0 | (code >> 6)));
      out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out->push_back(static_cast<char>(0xE0 | (code >> 12)));
      out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out->push_back(static_cast<char>(0xF0 | (code >> 18)));
      out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
    return true;
  }

  // One well-formed UTF-8 sequence of two to four bytes (RFC 3629: no overlong form, no
  // surrogate, nothing beyond U+10FFFF).
  bool utf8() {
    const auto lead = static_cast<unsigned char>(*p_);
    int more = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (end_ - p_ <= more) return false;
    ++p_;
    for (int i = 0; i < more; ++i, ++p_) {
      const auto next = static_cast<unsigned char>(*p_);
      if (next < (i == 0 ? low : 0x80) || next > (i == 0 ? high : 0xBF)) return false;
    }
    return true;
  }

  const char* p_;
  const char* end_;
  // The key being read; a nested object's keys take its place, once its field was told apart.
  std::string key_;
};

// The fields of an object that `field` reads; a value of another kind is only checked, and
// gives none.
template <typename Field>
bool fields_of(Scan& scan, Field field, int depth) {
  return scan.peek() == '{' ? scan.object(field, depth) : scan.skip(depth);
}

// A formatted text's "text" (its last, as nlohmann-json keeps it), "" for anything else.
bool formatted_text(Scan& scan, std::string& out, int depth) {
  out.clear();
  return fields_of(
      scan, [&](std::string_view key, int inner) { return key == "text" ? scan.text(out, inner) : scan.skip(inner); }, depth);
}

// The content's kind, text and caption (which of them counts depends on the kind, which may come
// after them), and the upgrade ids.
struct Content {
  std::string type, text, caption;
  std::int64_t supergroup_id = 0, basic_group_id = 0;
};

bool content(Scan& scan, Content& out, int depth) {
  out = {};
  return fields_of(
      scan,
      [&](std::string_view key, int inner) {
        if (key == "@type") return scan.text(out.type, inner);
        if (key == "text") return formatted_text(scan, out.text, inner);
        if (key == "caption") return formatted_text(scan, out.caption, inner);
        if (key == "supergroup_id") return scan.integer(out.supergroup_id, inner);
        if (key == "basic_group_id") return scan.integer(out.basic_group_id, inner);
        return scan.skip(inner);
      },
      depth);
}

struct ReplyTo {
  std::string type;
  std::int64_t chat_id = 0;
};

bool reply_to(Scan& scan, ReplyTo& out, int depth) {
  out = {};
  return fields_of(
      scan,
      [&](std::string_view key, int inner) {
        if (key == "@type") return scan.text(out.type, inner);
        if (key == "chat_id") return scan.integer(out.chat_id, inner);
        return scan.skip(inner);
      },
      depth);
}

bool message(Scan& scan, TdMessage& read, int depth) {
  Content kept_content;
  ReplyTo kept_reply;
  read = {};
  const bool ok = scan.object(
      [&](std::string_view key, int inner) {
        if (key == "id") return scan.integer(read.id, inner);
        if (key == "chat_id") return scan.integer(read.chat_id, inner);
        if (key == "date") return scan.integer(read.date, inner);
        if (key == "scheduling_state") return scan.not_null(read.scheduled, inner);
        if (key == "content") return content(scan, kept_content, inner);
        if (key == "reply_to") return reply_to(scan, kept_reply, inner);
        return scan.skip(inner);
      },
      depth);
  if (!ok) return false;
  // A text message's text, any other's caption.
  read.text = std::move(kept_content.type == "messageText" ? kept_content.text : kept_content.caption);
  read.content_type = std::move(kept_content.type);
  read.supergroup_id = kept_content.supergroup_id;
  read.basic_group_id = kept_content.basic_group_id;
  read.replies_to_message = kept_reply.type == "messageReplyToMessage";
  read.reply_chat_id = kept_reply.chat_id;
  return true;
}

}  // namespace

std::optional<QuickMessage> quick_new_message(const char* raw) {
  if (std::strncmp(raw, new_message_start.data(), new_message_start.size()) != 0) return std::nullopt;
  Scan scan{std::string_view(raw)};
  std::string type;
  bool extra = false, message_object = false;
  QuickMessage quick;
  const bool ok = scan.object(
      [&](std::string_view key, int inner) {
        if (key == "@type") return scan.text(type, inner);
        if (key == "@client_id") return scan.integer(quick.client_id, inner);
        if (key == "@extra") return extra = true, scan.skip(inner);
        if (key == "message") {
          message_object = scan.peek() == '{';
          return message_object ? message(scan, quick.message, inner) : scan.skip(inner);
        }
        return scan.skip(inner);
      },
      0);
  // "@type" given once more, later, with another kind is another event; an "@extra" makes it an
  // answer; a message that is no object is read the general way.
  if (!ok || !scan.at_end() || type != "updateNewMessage" || extra || !message_object) return std::nullopt;
  return quick;
}
