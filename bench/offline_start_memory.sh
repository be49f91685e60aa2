#!/usr/bin/env bash
# The reader's peak resident memory in an offline start with the real TDLib: in a network
# namespace of its own (only the loopback interface, so nothing leaves the machine), with a fresh
# database, it is given a phone number, tries to reach Telegram for SECONDS, and is stopped with
# SIGTERM; GNU time gives its peak. With OLD_BUILD, that build's reader takes turns with this one.
#   bench/offline_start_memory.sh [BUILD_DIR] [SECONDS] [RUNS] [OLD_BUILD]   (build, 15, 3)
# Needs root (unshare --net); scripts/bootstrap.sh --bench installs time.
# Without root (or where no network namespace can be made) it is skipped, with one line and status 77.
source "$(dirname "$0")/bench_lib.sh" offline_start_memory
cd "$(dirname "$0")/.."
folder BUILD_DIR "${1:-build}"
build=$(realpath "${1:-build}") seconds=${2:-15} runs=${3:-3} old=${4:-}
whole_number SECONDS "$seconds"
whole_number RUNS "$runs"
[[ -z $old ]] || folder OLD_BUILD "$old"
[[ -z $old ]] || old=$(realpath "$old")
if [[ -z ${OFFLINE_BENCH_NAMESPACE:-} ]]; then
  needs /usr/bin/time
  unshare --net true 2>/dev/null || skip "needs root and unshare (a network namespace of its own, so that nothing leaves the machine)"
  rm -f "$bench_failure"
  exec env OFFLINE_BENCH_NAMESPACE=1 unshare --net -- bash "$0" "$build" "$seconds" "$runs" "$old"
fi
for reader in "$build" ${old:+"$old"}; do
  [[ -x $reader/signal-reader ]] || fail "$reader/signal-reader is missing: build it first"
done
work=$(mktemp -d)
bench_at_exit 'rm -rf "$work"'

# One offline start of the reader in $1; prints its peak resident memory in KB. The phone number
# is in account.txt, as after a first start, and nothing comes on standard input.
peak_kb() {
  local dir=$work/run
  rm -rf "$dir" && mkdir -p "$dir" && cd "$dir"
  echo "+15555550123" >account.txt
  env -u TELEGRAM_PROXY -u SIGNAL_FILES_DIR TELEGRAM_API_ID=94575 TELEGRAM_API_HASH=0123456789abcdef0123456789abcdef \
    /usr/bin/time -f %M -o "$dir/peak" "$1/signal-reader" </dev/null >"$dir/out" 2>"$dir/err" &
  local timer=$!
  sleep "$seconds"
  pkill -TERM -P "$timer" -x signal-reader || true
  wait "$timer" 2>/dev/null || true
  cd - >/dev/null
  grep -q '^Connecting with account number' "$dir/out" || fail "the reader of $1 did not start: $(tail -n 1 "$dir/err")"
  local peak
  peak=$(tail -n 1 "$dir/peak")
  [[ $peak =~ ^[0-9]+$ ]] || fail "GNU time gave no peak for the reader of $1: $peak"
  echo "$peak"
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

new=() olds=()
for ((i = 1; i <= runs; i++)); do
  new+=("$(peak_kb "$build")")
  [[ -z $old ]] || olds+=("$(peak_kb "$old")")
done
new_median=$(printf '%s\n' "${new[@]}" | median)
echo "offline start, $seconds s, $runs runs: this build's peak ${new_median} KB (runs: ${new[*]})"
if [[ -n $old ]]; then
  old_median=$(printf '%s\n' "${olds[@]}" | median)
  echo "old build's peak ${old_median} KB (runs: ${olds[*]}); this / old $(awk -v a="$new_median" -v b="$old_median" 'BEGIN {printf "%.3f", a / b}')"
fi
