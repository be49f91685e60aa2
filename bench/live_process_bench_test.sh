#!/usr/bin/env bash
# bench/live_process_bench.sh made to measure nothing, in a build folder of the test's own whose
# signal-reader stands in for the reader of BUILD_DIR (its other programs are BUILD_DIR's):
#   nothing_reached  the reader with its signal files put in another folder (SIGNAL_FILES_DIR)
#                    than the working one, whose file the stand-in watches: no post reaches it
#   not_on_stand_in  a "reader" that loads no TDLib at all and only waits
# Each must end with its one line saying why and status 1.
#   live_process_bench_test.sh CASE BUILD_DIR WORK_DIR
set -euo pipefail
case=$1 build=$(realpath "$2") work=$3
here=$(dirname "$(realpath "$0")")
rm -rf "$work"
mkdir -p "$work"
for program in live_process_minimal libstand_in_tdjson.so; do ln -s "$build/$program" "$work/$program"; done
case $case in
  nothing_reached)
    printf '#!/bin/sh\nmkdir -p elsewhere\nSIGNAL_FILES_DIR=elsewhere exec "%s" "$@"\n' "$build/signal-reader" >"$work/signal-reader"
    expected="none of the 2 posts handed to signal-reader reached its signal file"
    ;;
  not_on_stand_in)
    printf '#!/bin/sh\nexec sleep 60\n' >"$work/signal-reader"
    expected="signal-reader \\(pid [0-9]+\\) did not load the stand-in TDLib"
    ;;
  *)
    echo "unknown CASE '$case'" >&2
    exit 2
    ;;
esac
chmod +x "$work/signal-reader"
LIVE_BENCH_TMPFS=$work exec bash "$here/bench_test.sh" fails "^live_process_bench: $expected" bash "$here/live_process_bench.sh" "$work" 2 5 1
