#!/usr/bin/env bash
# Replay throughput: 1,000,000 generated messages through signal-replay, once with the working
# directory on tmpfs (/dev/shm) and once on the disk. Usage: bench/replay_bench.sh [COUNT]
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-1000000}
cmake --build build --target signal-replay generate-messages >/dev/null
top=$PWD
run() {  # run NAME DIR
  local dir=$2
  mkdir -p "$dir"
  "$top/build/generate-messages" "$count" > "$dir/messages.jsonl"
  local start end
  start=$(date +%s.%N)
  (cd "$dir" && "$top/build/signal-replay" messages.jsonl > console.txt 2> errors.txt)
  end=$(date +%s.%N)
  local signals
  signals=$(grep -c 'MT4 signal' "$dir/console.txt" || true)
  awk -v n="$count" -v s="$start" -v e="$end" -v name="$1" -v sig="$signals" \
    'BEGIN { t = e - s; printf "%-6s %d messages (%d signal-file writes) in %.2f s: %.0f messages/s\n", name, n, sig, t, n / t }'
  rm -rf "$dir"
}
run tmpfs "/dev/shm/signal-replay-bench.$$"
run disk "$top/build/replay-bench.$$"
