#!/usr/bin/env bash
# The handler's time per message in this build beside an old one, in the same run: handler_bench
# of both, alternating, ROUNDS times each; the figures are the medians of the CPU time per
# message and the ratio old / new (2.00: twice as fast now).
#   bench/handler_compare.sh OLD_BUILD [ROUNDS]      (default: 5 rounds)
# OLD_BUILD is a build folder of the commit to compare with (bench/old_build.sh makes one).
set -euo pipefail
cd "$(dirname "$0")/.."
if (($# < 1)); then
  echo "usage: bench/handler_compare.sh OLD_BUILD [ROUNDS]" >&2
  exit 2
fi
old=$(cd "$1" && pwd)
rounds=${2:-5}
cmake --build build --target handler_bench >/dev/null
cmake --build "$old" --target handler_bench >/dev/null
filter='BM_(SignalPost|ReplyCloseHalfBreakEven|ReplyUpdate|OtherChat|ChannelChatter|LongPost4096)$'
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for ((round = 0; round < rounds; round++)); do
  for which in old new; do
    binary=build/handler_bench
    [[ $which == old ]] && binary=$old/handler_bench
    # name,iterations,real_time,cpu_time,time_unit,...; the unit is ns for these
    "$binary" --benchmark_filter="$filter" --benchmark_format=csv --benchmark_min_time=0.2 2>/dev/null |
      awk -F, -v which="$which" '/^"BM_/ { gsub(/"/, "", $1); print which, $1, $4 }' >> "$work/times"
  done
done
awk -v rounds="$rounds" '
  function median(list,   n, v, i, j, t) {
    n = split(list, v, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  { times[$1, $2] = times[$1, $2] " " $3; if (!($2 in seen)) { seen[$2] = 1; order[++count] = $2 } }
  END {
    printf "CPU time per message, medians of %d alternating rounds:\n", rounds
    printf "%-28s %12s %12s %10s\n", "benchmark", "old (ns)", "new (ns)", "old / new"
    for (i = 1; i <= count; i++) {
      name = order[i]; o = median(times["old", name]); n = median(times["new", name])
      printf "%-28s %12.0f %12.0f %10.2f\n", name, o, n, o / n
    }
  }' "$work/times"
