#!/usr/bin/env bash
# The handler's time per message in this build beside an old one, in the same run: handler_bench
# of both, taking turns on each benchmark, ROUNDS times; the figures are the medians of the CPU time per
# message, and the median of the rounds' ratios old / new (2.00: twice as fast now), which
# a slow spell of the machine shifts less than it shifts the times.
#   bench/handler_compare.sh OLD_BUILD [ROUNDS]      (default: 15 rounds)
# OLD_BUILD is a build folder of the commit to compare with (bench/old_build.sh makes one);
# BUILD_DIR names this build (default build).
source "$(dirname "$0")/bench_lib.sh" handler_compare
cd "$(dirname "$0")/.."
(($# >= 1)) || bench_end "needs the build folder of the commit to compare with (usage: bench/handler_compare.sh OLD_BUILD [ROUNDS])" 2
folder OLD_BUILD "$1"
old=$(cd "$1" && pwd)
rounds=${2:-15}
whole_number ROUNDS "$rounds"
folder BUILD_DIR "${BUILD_DIR:-build}"
build=$(cd "${BUILD_DIR:-build}" && pwd)
cmake --build "$build" --target handler_bench >/dev/null
cmake --build "$old" --target handler_bench >/dev/null
benchmarks=(BM_SignalPost BM_ReplyCloseHalfBreakEven BM_ReplyUpdate BM_OtherChat BM_ChannelChatter BM_LongPost4096)
work=$(mktemp -d)
bench_at_exit 'rm -rf "$work"'

# Old and new take turns on each benchmark, the one first in one round second in the next, so
# that what else runs on the machine weighs on both alike.
for ((round = 0; round < rounds; round++)); do
  order=(old new)
  ((round % 2)) && order=(new old)
  for name in "${benchmarks[@]}"; do
    for which in "${order[@]}"; do
      binary=$build/handler_bench
      [[ $which == old ]] && binary=$old/handler_bench
      # name,iterations,real_time,cpu_time,time_unit,...; the unit is ns for these
      "$binary" --benchmark_filter="^$name\$" --benchmark_format=csv --benchmark_min_time=0.05 2>/dev/null |
        awk -F, -v which="$which" -v round="$round" '/^"BM_/ { gsub(/"/, "", $1); print round, which, $1, $4 }' >> "$work/times"
    done
  done
done
# Every benchmark timed in every round by both builds, or nothing is compared.
[[ -f $work/times ]] || fail "handler_bench gave no figures"
for name in "${benchmarks[@]}"; do
  got=$(awk -v name="$name" '$3 == name' "$work/times" | wc -l)
  ((got == 2 * rounds)) || fail "$name has $got of the $((2 * rounds)) figures of $rounds rounds: it is missing from one of the builds' handler_bench"
done
awk -v rounds="$rounds" '
  function median(list,   n, v, i, j, t) {
    n = split(list, v, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] + 0 < v[i] + 0) { t = v[i]; v[i] = v[j]; v[j] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  { time[$1, $2, $3] = $4; if (!($3 in seen)) { seen[$3] = 1; order[++count] = $3 } }
  END {
    printf "CPU time per message, medians of %d rounds; the ratio is the median of each round'"'"'s old / new:\n", rounds
    printf "%-28s %12s %12s %10s\n", "benchmark", "old (ns)", "new (ns)", "old / new"
    for (i = 1; i <= count; i++) {
      name = order[i]; olds = news = ratios = ""
      for (r = 0; r < rounds; r++) {
        olds = olds " " time[r, "old", name]; news = news " " time[r, "new", name]
        ratios = ratios " " time[r, "old", name] / time[r, "new", name]
      }
      printf "%-28s %12.0f %12.0f %10.2f\n", name, median(olds), median(news), median(ratios)
    }
  }' "$work/times"
