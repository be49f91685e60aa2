#!/usr/bin/env bash
# The two recording readers on the same content: signal-replay on a generated Telegram Desktop
# export, and on its JSON-lines twin (the same messages, one a line, which generate_export writes
# beside it), alternating RUNS times. Their console lines must be the same, time stamps aside.
# Prints the median wall time and peak memory of each, and the ratio export / JSON lines.
#   bench/replay_export.sh [BUILD_DIR] [MEGABYTES] [RUNS] [OLD_BUILD]     (defaults: build, 100, 5, none)
# OLD_BUILD, a build folder of another commit, adds that build's replay of both files to the
# alternation, with its own ratio. Works in /dev/shm so that the disk does not count; GNU time
# comes from scripts/bootstrap.sh --bench, which it runs when time is missing.
source "$(dirname "$0")/bench_lib.sh" replay_export
needs /usr/bin/time
folder BUILD_DIR "${1:-build}"
build=$(cd "${1:-build}" && pwd)
megabytes=${2:-100}
runs=${3:-5}
whole_number MEGABYTES "$megabytes"
whole_number RUNS "$runs"
[[ -z ${4:-} ]] || folder OLD_BUILD "$4"
old=${4:+$(cd "$4" && pwd)}
cmake --build "$build" --target signal-replay generate_export >/dev/null
[[ -z $old ]] || cmake --build "$old" --target signal-replay >/dev/null
work=$(mktemp -d /dev/shm/replay_export.XXXXXX)
bench_at_exit 'rm -rf "$work"'
cd "$work"
"$build/generate_export" result.json "$megabytes" --json-lines messages.jsonl
ls -l result.json messages.jsonl | awk '{ print $5, $9 }'

stamps_out() { sed -E 's/\((Received|Sent): [^)]*\)$/(\1: <time>)/' "$1"; }
"$build/signal-replay" result.json > export.out 2> export.err || true
"$build/signal-replay" messages.jsonl > lines.out 2> lines.err || true
cmp -s <(stamps_out export.out) <(stamps_out lines.out) || fail "the export and its JSON-lines twin print different console lines"
[[ -s export.out ]] || fail "the replay of the export printed nothing: $(tail -n 1 export.err)"
sed -n '/messages read/p;/commands written/p' export.err

declare -A seconds peak
measure() {  # measure KEY REPLAY FILE: appends its wall time and peak memory
  rm -f time.txt
  /usr/bin/time -f '%e %M' -o time.txt "$2" "$3" > run.out 2>/dev/null || true
  read -r s m < <(tail -n 1 time.txt)
  [[ $s =~ ^[0-9.]+$ && $m =~ ^[0-9]+$ ]] || fail "GNU time gave no figures for $2 $3: $(cat time.txt)"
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
[[ -z $old ]] || report "old build " old_export old_lines
