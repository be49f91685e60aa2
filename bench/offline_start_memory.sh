#!/usr/bin/env bash
# The reader's peak resident memory in an offline start with the real TDLib: in a network
# namespace of its own (only the loopback interface, so nothing leaves the machine), with a fresh
# database, it is given a phone number, tries to reach Telegram for SECONDS, and is stopped with
# SIGTERM; GNU time gives its peak. With OLD_BUILD, that build's reader takes turns with this one.
#   bench/offline_start_memory.sh [BUILD_DIR] [SECONDS] [RUNS] [OLD_BUILD]   (build, 15, 3)
# Needs root (unshare --net); scripts/bootstrap.sh --bench installs time.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}") seconds=${2:-15} runs=${3:-3} old=${4:-}
[[ -n $old ]] && old=$(realpath "$old")
if [[ -z ${OFFLINE_BENCH_NAMESPACE:-} ]]; then
  unshare --net true 2>/dev/null || { echo "needs root and unshare (a network namespace of its own)" >&2; exit 2; }
  exec env OFFLINE_BENCH_NAMESPACE=1 unshare --net -- bash "$0" "$build" "$seconds" "$runs" "$old"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One offline start of the reader in $1; prints its peak resident memory in KB.
peak_kb() {
  local dir=$work/run
  rm -rf "$dir" && mkdir -p "$dir" && cd "$dir"
  { echo "+15555550123"; sleep $((seconds + 10)); } |
    env TELEGRAM_API_ID=94575 TELEGRAM_API_HASH=0123456789abcdef0123456789abcdef \
      /usr/bin/time -f %M -o "$dir/peak" "$1/signal-reader" >"$dir/out" 2>"$dir/err" &
  local timer=$!
  sleep "$seconds"
  pkill -TERM -P "$timer" -x signal-reader || true
  wait "$timer" 2>/dev/null || true
  cd - >/dev/null
  tail -1 "$dir/peak"
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

new=() olds=()
for ((i = 1; i <= runs; i++)); do
  new+=("$(peak_kb "$build")")
  [[ -n $old ]] && olds+=("$(peak_kb "$old")")
done
new_median=$(printf '%s\n' "${new[@]}" | median)
echo "offline start, $seconds s, $runs runs: this build's peak ${new_median} KB (runs: ${new[*]})"
if [[ -n $old ]]; then
  old_median=$(printf '%s\n' "${olds[@]}" | median)
  echo "old build's peak ${old_median} KB (runs: ${olds[*]}); this / old $(awk -v a="$new_median" -v b="$old_median" 'BEGIN {printf "%.3f", a / b}')"
fi
