#!/usr/bin/env bash
# The two recording readers on the same content: signal-replay on a generated Telegram Desktop
# export, and on its JSON-lines twin (the same messages, one a line, which generate_export writes
# beside it), alternating RUNS times. Their console lines must be the same, time stamps aside.
# Prints the median wall time and peak memory of each, and the ratio export / JSON lines.
#   bench/replay_export.sh [BUILD_DIR] [MEGABYTES] [RUNS] [OLD_BUILD]     (defaults: build, 100, 5, none)
# OLD_BUILD, a build folder of another commit, adds that build's replay of both files to the
# alternation, with its own ratio. Works in /dev/shm so that the disk does not count; GNU time
# comes from scripts/bootstrap.sh --bench.
set -euo pipefail
bash "$(dirname "$0")/../scripts/bootstrap.sh" --bench
build=$(cd "${1:-build}" && pwd)
megabytes=${2:-100}
runs=${3:-5}
old=${4:+$(cd "$4" && pwd)}
cmake --build "$build" --target signal-replay generate_export >/dev/null
[[ -n $old ]] && cmake --build "$old" --target signal-replay >/dev/null
work=$(mktemp -d /dev/shm/replay_export.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/generate_export" result.json "$megabytes" --json-lines messages.jsonl
ls -l result.json messages.jsonl | awk '{ print $5, $9 }'

stamps_out() { sed -E 's/\((Received|Sent): [^)]*\)$/(\1: <time>)/' "$1"; }
"$build/signal-replay" result.json > export.out 2> export.err || true
"$build/signal-replay" messages.jsonl > lines.out 2> lines.err || true
if ! cmp -s <(stamps_out export.out) <(stamps_out lines.out); then
  echo "replay_export: the export and its JSON-lines twin print different console lines" >&2
  exit 1
fi
sed -n '/messages read/p;/commands written/p' export.err

declare -A seconds peak
measure() {  # measure KEY REPLAY FILE: appends its wall time and peak memory
  /usr/bin/time -f '%e %M' -o time.txt "$2" "$3" > run.out 2>/dev/null || true
  read -r s m < time.txt
  seconds[$1]+="$s "
  peak[$1]+="$m "
}
for ((run = 0; run < runs; run++)); do
  measure export "$build/signal-replay" result.json
  measure lines "$build/signal-replay" messages.jsonl
  if [[ -n $old ]]; then
    measure old_export "$old/signal-replay" result.json
    measure old_lines "$old/signal-replay" messages.jsonl
  fi
done
median() { printf '%s\n' $1 | sort -n | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
report() {  # report LABEL EXPORT_KEY LINES_KEY
  awk -v label="$1" -v e="$(median "${seconds[$2]}")" -v l="$(median "${seconds[$3]}")" \
      -v em="$(median "${peak[$2]}")" -v lm="$(median "${peak[$3]}")" -v runs="$runs" 'BEGIN {
    printf "%s, medians of %d alternating runs: export %.2f s (peak %d kB), JSON lines %.2f s (peak %d kB): export / JSON lines = %.2f\n",
           label, runs, e, em, l, lm, e / l }'
}
report "this build" export lines
[[ -n $old ]] && report "old build " old_export old_lines
exit 0
