#!/usr/bin/env bash
# Peak memory of signal-replay on one large generated export in both layouts: pretty-printed, as
# Telegram Desktop writes it, and squeezed onto one line. The bound to hold is 64 MB plus twice
# the largest message, whatever the layout.
#   bench/replay_memory.sh [BUILD_DIR] [MEGABYTES]     (defaults: build, 180)
# Works in /dev/shm so that the disk does not count; GNU time comes from scripts/bootstrap.sh
# --bench, which it runs when time is missing.
source "$(dirname "$0")/bench_lib.sh" replay_memory
needs /usr/bin/time
folder BUILD_DIR "${1:-build}"
build=$(cd "${1:-build}" && pwd)
megabytes=${2:-180}
whole_number MEGABYTES "$megabytes"
cmake --build "$build" --target signal-replay generate_export >/dev/null
work=$(mktemp -d /dev/shm/replay_memory.XXXXXX)
bench_at_exit 'rm -rf "$work"'
cd "$work"
"$build/generate_export" pretty.json "$megabytes" 2>generate.txt
"$build/generate_export" one-line.json "$megabytes" --one-line 2>/dev/null
cat generate.txt
largest=$(sed -n 's/.*the largest entry \([0-9]*\) bytes.*/\1/p' generate.txt)
[[ -n $largest ]] || fail "generate_export did not name its largest entry: $(tail -n 1 generate.txt)"
echo "bound: 64 MB + 2 x $largest bytes = $(( (64 * 1048576 + 2 * largest) / 1024 )) kB"
for layout in pretty one-line; do
  /usr/bin/time -v "$build/signal-replay" "$layout.json" >/dev/null 2>"$layout.err" || true
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$layout.err")
  [[ $peak =~ ^[0-9]+$ ]] || fail "GNU time gave no peak for the $layout replay: $(tail -n 1 "$layout.err")"
  grep -q 'Exit status: 0$' "$layout.err" || fail "the $layout replay failed: $(grep -v '^'$'\t' "$layout.err" | tail -n 1)"
  printf '%-9s %11s bytes, %9s line breaks: peak %s kB, %s (m:ss)\n' "$layout" "$(stat -c %s "$layout.json")" "$(wc -l <"$layout.json")" \
    "$peak" "$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$layout.err")"
done
