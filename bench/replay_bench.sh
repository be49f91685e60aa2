#!/usr/bin/env bash
# The replay against its floor. signal-replay replays COUNT generated messages (generate-messages:
# a third signal posts, a third replies managing them, two ninths chatter in the channel, one ninth
# posts of other chats), its console into a file; write-floor then makes exactly the signal-file
# writes that replay made, with the reader's own write call, and nothing else. The two alternate
# RUNS times; the figures are their medians, the ratio replay / floor of the medians and the
# median of each run's ratio to the floor run beside it (1.00 would mean the replay costs
# nothing beyond its writes). Once with the working folder on tmpfs (/dev/shm), once
# on the disk (in the build folder).
#   bench/replay_bench.sh [COUNT] [RUNS] [OLD_BUILD]     (defaults: 200000, 5, none)
# On the disk each write costs far more (ext4 forces out the data of a file truncated and written
# again when it is closed), so there the replay takes COUNT / 10 messages (DISK_COUNT sets it).
# SIGNAL_SHARE (a fraction such as 0.5) makes that share of the messages write the signal file
# (generate-messages --signals) instead of two thirds. BUILD_DIR names the build (default build).
# OLD_BUILD, a build folder of another commit (main's, say), adds its signal-replay to the
# alternation; its console lines must be the same as this build's, time stamps aside.
source "$(dirname "$0")/bench_lib.sh" replay_bench
cd "$(dirname "$0")/.."
count=${1:-200000}
runs=${2:-5}
whole_number COUNT "$count"
whole_number RUNS "$runs"
disk_count=${DISK_COUNT:-$((count / 10 > 0 ? count / 10 : 1))}
whole_number DISK_COUNT "$disk_count"
[[ -z ${3:-} ]] || folder OLD_BUILD "$3"
old=${3:+$(cd "$3" && pwd)}
folder BUILD_DIR "${BUILD_DIR:-build}"
build=$(cd "${BUILD_DIR:-build}" && pwd)
signals=()
[[ -z ${SIGNAL_SHARE:-} ]] || signals=(--signals "$SIGNAL_SHARE")
cmake --build "$build" --target signal-replay generate-messages write-floor >/dev/null
if [[ -n $old ]]; then
  cmake --build "$old" --target signal-replay >/dev/null
  old_replay=$old/signal-replay
fi

seconds() {  # seconds OUT COMMAND...: runs it, its standard output into OUT, and prints its wall time
  local out=$1 start end
  shift
  # The last run's output goes first, so that freeing it is not timed with this run.
  [[ $out != /dev/null ]] && rm -f "$out"
  start=$(date +%s%N)
  "$@" > "$out" 2>/dev/null
  end=$(date +%s%N)
  echo $(( end - start ))
}
median() {  # median NANOSECONDS...: in seconds
  printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3f", m / 1e9 }'
}
stamps_out() { sed -E 's/\((Received|Sent): [^)]*\)$/(\1: <time>)/' "$1"; }

place() {  # place NAME DIR COUNT
  local name=$1 dir=$2 count=$3
  mkdir -p "$dir"
  (
    cd "$dir"
    "$build/generate-messages" "$count" "${signals[@]}" > messages.jsonl
    # A first replay gives the list of its writes (and warms the caches).
    "$build/signal-replay" messages.jsonl > console.txt 2> summary.txt
    sed -n 's/^     MT4 signal: \(.*\) (Sent: [^)]*)$/CHANNEL_01.txt\t\1/p' console.txt > writes.txt
    local written
    written=$(sed -n 's/^  commands written: *//p' summary.txt)
    [[ $(wc -l < writes.txt) == "$written" ]] || fail "the console shows $(wc -l < writes.txt) commands, the summary ${written:-none}"
    ((written > 0)) || fail "the replay of $count messages wrote no signal file: there is no floor to set it against"
    [[ $name == tmpfs ]] && sed -n '/handled as/,/failures/p' summary.txt
    if [[ -n $old ]]; then
      "$old_replay" messages.jsonl > old-console.txt 2>/dev/null
      cmp -s <(stamps_out console.txt) <(stamps_out old-console.txt) || fail "the console lines differ from those of $old"
    fi
    local replay=() floor=() previous=()
    for ((run = 0; run < runs; run++)); do
      replay+=("$(seconds console.txt "$build/signal-replay" messages.jsonl)")
      floor+=("$(seconds /dev/null "$build/write-floor" writes.txt)")
      [[ -n $old ]] && previous+=("$(seconds old-console.txt "$old_replay" messages.jsonl)")
    done
    [[ $(cat CHANNEL_01.txt) == "$(tail -n 1 writes.txt | cut -f 2-)" ]] || fail "the floor left another signal file than the replay's last write"
    local r f ratios=() old_ratios=()
    r=$(median "${replay[@]}")
    f=$(median "${floor[@]}")
    # Each run's ratio to the floor run beside it, whose median a slow spell of the machine moves less.
    for ((run = 0; run < runs; run++)); do
      ratios+=("$(( replay[run] * 1000000000 / floor[run] ))")  # median() takes nanoseconds
      [[ -n $old ]] && old_ratios+=("$(( previous[run] * 1000000000 / floor[run] ))")
    done
    awk -v n="$count" -v w="$written" -v r="$r" -v f="$f" -v name="$name" -v runs="$runs" -v each="$(median "${ratios[@]}")" 'BEGIN {
      printf "%-6s %d messages, %d signal-file writes, medians of %d alternating runs:\n", name, n, w, runs
      printf "       replay %.3f s (%.2f us a message), floor %.3f s: replay / floor = %.2f (median of the runs'"'"' ratios %.2f)\n",
             r, r * 1e6 / n, f, r / f, each }'
    if [[ -n $old ]]; then
      awk -v o="$(median "${previous[@]}")" -v r="$r" -v f="$f" -v n="$count" -v each="$(median "${old_ratios[@]}")" 'BEGIN {
        printf "       old replay %.3f s (%.2f us a message): old / floor = %.2f (median of the runs'"'"' ratios %.2f), old / replay = %.2f\n",
               o, o * 1e6 / n, o / f, each, o / r }'
    fi
  )
  rm -rf "$dir"
}

bench_at_exit 'rm -rf "/dev/shm/signal-replay-bench.$$" "$build/replay-bench.$$"'
place tmpfs "/dev/shm/signal-replay-bench.$$" "$count"
place disk "$build/replay-bench.$$" "$disk_count"
