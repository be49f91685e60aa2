// The handler's own work per message, without the signal-file write: filter, upper-casing,
// rules, parser and the console report into a discarding stream.
#include <benchmark/benchmark.h>

#include <ostream>
#include <string>

#include "bench/benchmark_run.h"

#include "intake/event_handler.h"
#include "platform/clocks.h"
#include "settings.h"

namespace {

const char* const signal_post =
    "EURUSD | SELL LIMIT @ 1.0900\nSL: 1.0950\nTP1: 1.0850\nTP2: 1.0800\nTP3: 1.0750\nRisk 1% per trade";

// A message as the client hands it over, with the slot it found: slot 1 for the built-in channel.
IncomingMessage message(const char* text, Destination to = {PeerKind::peerChannel, idChannel1}) {
  IncomingMessage m;
  m.text = text;
  m.destination = to;
  m.slot = to.kind == PeerKind::peerChannel && to.id == idChannel1 ? 1 : 0;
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

// What the handling of a benchmark's message must come to, checked once before it is timed: a
// change of the rules that turned a signal into chatter would otherwise time another path.
enum class Outcome { writes, writes_nothing, ignored };

// The slot's own rules as a trader with a broker of its own sets them: a map of a few symbols, a
// suffix, a list of symbols kept out and a few ignored words.
Slots with_rules() {
  Slot slot = built_in_slots().front();
  SlotRules& rules = slot.rules;
  rules.symbol_map = {{"XAUUSD", "GOLD"}, {"US30", "DJ30.cash"}, {"NAS100", "USTEC"}};
  rules.symbol_map_key = "SYMBOL_MAP";
  rules.suffix = "m";
  rules.suffix_key = "SYMBOL_SUFFIX";
  rules.blocked = {"BTCUSD", "ETHUSD", "XRPUSD"};
  rules.blocked_key = "SYMBOLS_BLOCKED";
  rules.ignore_words = {"WEEKLY RECAP", "RESULTS", "PERFORMANCE"};
  rules.ignore_words_key = "IGNORE_WORDS";
  return Slots{slot};
}

void run(benchmark::State& state, const IncomingMessage& m, Outcome expected = Outcome::writes, const Slots& slots = built_in_slots()) {
  std::ostream discard(nullptr);
  const HandlerOutput output{discard, discard, slots, system_clocks(), [](const std::string&, std::string_view) {}};
  const HandlingOutcome first = handle_message(m, output);
  const Outcome got = !first.watched ? Outcome::ignored : first.written.empty() ? Outcome::writes_nothing : Outcome::writes;
  if (got != expected) {
    const char* const names[] = {"a signal line written", "no signal line", "the message ignored"};
    measured_nothing(state, std::string("expected ") + names[static_cast<int>(expected)] + ", got " + names[static_cast<int>(got)] +
                                (first.failure.empty() ? "" : " (" + first.failure + ")"));
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(handle_message(m, output));
}

void BM_SignalPost(benchmark::State& state) { run(state, message(signal_post)); }
// The same messages with the slot's own rules set: what they cost on each.
void BM_SignalPostWithRules(benchmark::State& state) { run(state, message(signal_post), Outcome::writes, with_rules()); }
void BM_ReplyCloseHalfBreakEvenWithRules(benchmark::State& state) {
  run(state, reply_to_signal("Close half and move SL to entry"), Outcome::writes, with_rules());
}
void BM_ChannelChatterWithRules(benchmark::State& state) {
  run(state, message("Good morning traders! Markets open in 1 hour."), Outcome::writes_nothing, with_rules());
}
void BM_ReplyCloseHalfBreakEven(benchmark::State& state) { run(state, reply_to_signal("Close half and move SL to entry")); }
void BM_ReplyUpdate(benchmark::State& state) { run(state, reply_to_signal("move sl to 1.0920")); }
void BM_OtherChat(benchmark::State& state) { run(state, message(signal_post, {PeerKind::peerUser, 42}), Outcome::ignored); }
void BM_ChannelChatter(benchmark::State& state) {
  run(state, message("Good morning traders! Markets open in 1 hour."), Outcome::writes_nothing);
}

// A long post (4,096 characters) and a huge text (32,768 characters in thousands of lines):
// every step is linear in the text, so these cost in proportion to their size. The long post's
// analysis names no BUY or SELL (not even in "buyers"): a line that does without an entry price
// refuses the post, and the benchmark would time a refusal.
std::string repeated(std::string_view piece, std::size_t size) {
  std::string text;
  while (text.size() + piece.size() <= size) text += piece;
  text.resize(size, 'X');
  return text;
}

void BM_LongPost4096(benchmark::State& state) {
  static const std::string text = std::string(signal_post) + "\n" +
      repeated("Analysis: price holds above the H4 support, the targets are 1.0850 then 1.0800. ", 4096 - 100);
  run(state, message(text.c_str()));
}

// Thousands of short lines (32,768 characters hold about 1,200 of them).
void BM_HugeTextManyLines(benchmark::State& state) {
  const std::string text = std::string(signal_post) + "\n" +
                           repeated("TP 1.1 / SL 2 BUY STOP @ 3\n", static_cast<std::size_t>(state.range(0)) - 100);
  run(state, message(text.c_str()));
  state.SetComplexityN(state.range(0));
}

// One huge line naming both levels over and over.
void BM_HugeReplyOneLine(benchmark::State& state) {
  const std::string text = "move " + repeated("sl 1.05 tp 1.25 ", static_cast<std::size_t>(state.range(0)) - 5);
  run(state, reply_to_signal(text.c_str()));
  state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_LongPost4096);
BENCHMARK(BM_HugeTextManyLines)->RangeMultiplier(2)->Range(4096, 32768)->Complexity();
BENCHMARK(BM_HugeReplyOneLine)->RangeMultiplier(2)->Range(4096, 32768)->Complexity();
BENCHMARK(BM_SignalPost);
BENCHMARK(BM_SignalPostWithRules);
BENCHMARK(BM_ReplyCloseHalfBreakEvenWithRules);
BENCHMARK(BM_ChannelChatterWithRules);
BENCHMARK(BM_ReplyCloseHalfBreakEven);
BENCHMARK(BM_ReplyUpdate);
BENCHMARK(BM_OtherChat);
BENCHMARK(BM_ChannelChatter);

int main(int argc, char** argv) {
  if (!take_benchmark_flags(argc, argv)) return 2;
  return run_benchmarks("handler_bench");
}
