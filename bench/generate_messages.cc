// Writes a JSON-lines recording of mixed messages for replay benchmarks:
//   generate-messages COUNT [--signals SHARE] > messages.jsonl
// By default, of every nine messages three are signal posts, three replies that manage them, two
// chatter in the channel and one a post of another chat: two thirds write the signal file.
// --signals SHARE (a fraction from 0 to 1, such as 0.5) makes that share of the messages write it,
// spread evenly: signal posts and replies managing the last post in turn; the rest are chatter and
// posts of other chats, two to one.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace {

const char* const posts[] = {
    "EURUSD | SELL LIMIT @ 1.0900\\nSL: 1.0950\\nTP1: 1.0850\\nTP2: 1.0800\\nTP3: 1.0750",
    "XAUUSD | BUY NOW @ 1985.5\\nTP1 1990\\nTP2 1995\\nSL 1975",
    "gbpjpy | buy stop @ 187.20\\nsl 186.70\\ntp 187.91 (59 pips)",
    "US30 | SELL @ 35100\\nStop loss 35250\\nTake profit 34900",
};
const char* const replies[] = {
    "close half and move sl to entry", "Take profit 1 hit", "move sl to 1.0920", "cancel this order",
    "close partial", "set tp 1.0800", "move SL to break even",
};
const char* const chatter[] = {
    "Good morning traders! Markets open in 1 hour.", "Weekly report: 12 wins, 3 losses",
    "Join our VIP group https://t.me/example",
};

void post(long id, std::int64_t date, const char* text) {
  std::printf("{\"id\": %ld, \"date\": %lld, \"peer\": {\"type\": \"channel\", \"id\": 1385294675}, \"text\": \"%s\"}\n", id,
              static_cast<long long>(date), text);
}

void reply(long id, std::int64_t date, const char* text, long to) {
  std::printf("{\"id\": %ld, \"date\": %lld, \"peer\": {\"type\": \"channel\", \"id\": 1385294675}, \"text\": \"%s\", \"reply_to\": %ld}\n",
              id, static_cast<long long>(date), text, to);
}

void elsewhere(long id, std::int64_t date, const char* text) {
  std::printf("{\"id\": %ld, \"date\": %lld, \"peer\": {\"type\": \"user\", \"id\": %ld}, \"text\": \"%s\"}\n", id,
              static_cast<long long>(date), 1000 + id % 50, text);
}

// A share as a fraction numerator / denominator, exact for what is written in decimals
// ("0.5", "1", ".25"); nothing when it is no number from 0 to 1 or has more than 9 decimals.
struct Share {
  std::int64_t numerator, denominator;
};
std::optional<Share> share_of(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view decimals = point == std::string_view::npos ? "" : text.substr(point + 1);
  if (whole.empty() && decimals.empty()) return std::nullopt;
  if (decimals.size() > 9 || whole.size() > 1) return std::nullopt;
  std::int64_t numerator = 0, denominator = 1;
  for (const char c : std::string(whole) + std::string(decimals)) {
    if (c < '0' || c > '9') return std::nullopt;
    numerator = numerator * 10 + (c - '0');
  }
  for (std::size_t i = 0; i < decimals.size(); ++i) denominator *= 10;
  if (numerator > denominator) return std::nullopt;
  return Share{numerator, denominator};
}

constexpr const char* usage = "usage: generate-messages COUNT [--signals SHARE]";

}  // namespace

int main(int argc, char** argv) {
  long count = 1000000;
  std::optional<Share> share;
  bool counted = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--signals") {
      const std::string_view given = i + 1 < argc ? argv[++i] : "";
      share = share_of(given);
      if (!share) {
        std::fprintf(stderr, "generate-messages: --signals takes the share of messages that write the signal file, "
                             "a fraction from 0 to 1 such as 0.5; got '%.*s' (%s)\n",
                     static_cast<int>(given.size()), given.data(), usage);
        return 2;
      }
      continue;
    }
    const auto [stop, error] = std::from_chars(arg.data(), arg.data() + arg.size(), count);
    if (counted || error != std::errc() || stop != arg.data() + arg.size() || count <= 0) {
      std::fprintf(stderr, "generate-messages: COUNT is a number of messages above 0, got '%s' (%s)\n", argv[i], usage);
      return 2;
    }
    counted = true;
  }
  std::int64_t date = 1700000000;
  long last_post = -1;
  if (!share) {
    for (long id = 1; id <= count; ++id, date += 7) {
      const long kind = id % 9;
      if (kind < 3) {
        post(id, date, posts[id % 4]);
        last_post = id;
      } else if (kind < 6 && last_post > 0) {
        reply(id, date, replies[id % 7], last_post);
      } else if (kind < 8) {
        post(id, date, chatter[id % 3]);
      } else {
        elsewhere(id, date, posts[id % 4]);
      }
    }
    return 0;
  }
  // Message id writes when the share's running total passes a whole number there: floor(N * share) in all.
  long writers = 0, others = 0;
  for (long id = 1; id <= count; ++id, date += 7) {
    const bool writes = id * share->numerator / share->denominator > (id - 1) * share->numerator / share->denominator;
    if (writes) {
      if (writers % 2 == 0) {
        post(id, date, posts[writers / 2 % 4]);
        last_post = id;
      } else {
        reply(id, date, replies[writers / 2 % 7], last_post);
      }
      ++writers;
    } else {
      if (others % 3 < 2)
        post(id, date, chatter[others % 3]);
      else
        elsewhere(id, date, posts[others % 4]);
      ++others;
    }
  }
  return 0;
}
