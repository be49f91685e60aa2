// Writes a JSON-lines recording of mixed messages for replay benchmarks:
//   generate-messages COUNT > messages.jsonl
// About a third are signal posts, a third replies that manage them, the rest chatter and
// messages of other chats.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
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

}  // namespace

int main(int argc, char** argv) {
  long count = 1000000;
  if (argc > 1) {
    const char* const end = argv[1] + std::strlen(argv[1]);
    const auto [stop, error] = std::from_chars(argv[1], end, count);
    if (error != std::errc() || stop != end || count <= 0) {
      std::fprintf(stderr, "generate-messages: COUNT is a number of messages above 0, got '%s'\n", argv[1]);
      std::fprintf(stderr, "usage: generate-messages COUNT\n");
      return 2;
    }
  }
  std::int64_t date = 1700000000;
  long last_post = -1;
  for (long id = 1; id <= count; ++id, date += 7) {
    const long kind = id % 9;
    if (kind < 3) {
      std::printf("{\"id\": %ld, \"date\": %lld, \"peer\": {\"type\": \"channel\", \"id\": 1385294675}, \"text\": \"%s\"}\n",
                  id, static_cast<long long>(date), posts[id % 4]);
      last_post = id;
    } else if (kind < 6 && last_post > 0) {
      std::printf("{\"id\": %ld, \"date\": %lld, \"peer\": {\"type\": \"channel\", \"id\": 1385294675}, \"text\": \"%s\", \"reply_to\": %ld}\n",
                  id, static_cast<long long>(date), replies[id % 7], last_post);
    } else if (kind < 8) {
      std::printf("{\"id\": %ld, \"date\": %lld, \"peer\": {\"type\": \"channel\", \"id\": 1385294675}, \"text\": \"%s\"}\n",
                  id, static_cast<long long>(date), chatter[id % 3]);
    } else {
      std::printf("{\"id\": %ld, \"date\": %lld, \"peer\": {\"type\": \"user\", \"id\": %ld}, \"text\": \"%s\"}\n",
                  id, static_cast<long long>(date), 1000 + id % 50, posts[id % 4]);
    }
  }
  return 0;
}
