// The handler's own work per message, without the signal-file write: filter, upper-casing,
// rules, parser and the console report into a discarding stream.
#include <benchmark/benchmark.h>

#include <ostream>

#include "intake/event_handler.h"
#include "intake/time_stamp.h"
#include "settings.h"

namespace {

const char* const signal_post =
    "EURUSD | SELL LIMIT @ 1.0900\nSL: 1.0950\nTP1: 1.0850\nTP2: 1.0800\nTP3: 1.0750\nRisk 1% per trade";

IncomingMessage message(const char* text, Destination to = {PeerKind::peerChannel, idChannel1}) {
  IncomingMessage m;
  m.text = text;
  m.destination = to;
  m.date = 1700000000;
  return m;
}

IncomingMessage reply_to_signal(const char* text) {
  IncomingMessage m = message(text);
  m.fetch_replied = [] {
    IncomingMessage post = message(signal_post);
    return std::optional<IncomingMessage>(post);
  };
  return m;
}

void run(benchmark::State& state, const IncomingMessage& m) {
  std::ostream discard(nullptr);
  const HandlerOutput output{discard, discard, "unused", time_stamp, [](const std::string&, std::string_view) {}};
  for (auto _ : state) benchmark::DoNotOptimize(handle_message(m, output));
}

void BM_SignalPost(benchmark::State& state) { run(state, message(signal_post)); }
void BM_ReplyCloseHalfBreakEven(benchmark::State& state) { run(state, reply_to_signal("Close half and move SL to entry")); }
void BM_ReplyUpdate(benchmark::State& state) { run(state, reply_to_signal("move sl to 1.0920")); }
void BM_OtherChat(benchmark::State& state) { run(state, message(signal_post, {PeerKind::peerUser, 42})); }
void BM_ChannelChatter(benchmark::State& state) { run(state, message("Good morning traders! Markets open in 1 hour.")); }

}  // namespace

BENCHMARK(BM_SignalPost);
BENCHMARK(BM_ReplyCloseHalfBreakEven);
BENCHMARK(BM_ReplyUpdate);
BENCHMARK(BM_OtherChat);
BENCHMARK(BM_ChannelChatter);
BENCHMARK_MAIN();
