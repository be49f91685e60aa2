#!/usr/bin/env bash
# A bench run by CTest, at a tiny size: no timing is judged, only that the bench ended well and
# printed its figures, or, where it was made to measure nothing, that it said why and failed.
#   bench_test.sh figures REGEX COMMAND...   passes when COMMAND ends with status 0 and a line
#                                            of its output matches REGEX (grep -E)
#   bench_test.sh fails REGEX COMMAND...     passes when COMMAND ends with status 1 or 2 (a
#                                            failure, not a crash) and its last line matches REGEX
#   bench_test.sh fails-unwritable REGEX COMMAND...   the same with no file writable (a file-size
#                                            limit of 0, whose signal ignored), so that no signal
#                                            file can be written
# COMMAND's status 77 (skipped: it cannot run here) is passed on, for CTest's SKIP_RETURN_CODE.
# The benches install nothing here (BENCH_NO_INSTALL): a tool missing skips them.
set -uo pipefail
mode=$1 pattern=$2
shift 2
output=$(mktemp)
trap 'rm -f "$output"' EXIT
export BENCH_NO_INSTALL=1
if [[ $mode == fails-unwritable ]]; then
  # The output goes through a pipe, which the limit does not touch.
  (
    trap '' XFSZ
    ulimit -f 0
    exec "$@"
  ) 2>&1 | cat >"$output"
  status=${PIPESTATUS[0]}
else
  "$@" >"$output" 2>&1
  status=$?
fi
cat "$output"
last=$(tail -n 1 "$output")
((status == 77)) && exit 77
case $mode in
  figures)
    ((status == 0)) || { echo "FAIL: the bench ended with status $status" >&2; exit 1; }
    grep -Eq -- "$pattern" "$output" || { echo "FAIL: no line of its output matches '$pattern'" >&2; exit 1; }
    ;;
  fails | fails-unwritable)
    ((status == 1 || status == 2)) || { echo "FAIL: the bench ended with status $status, not 1 or 2" >&2; exit 1; }
    [[ $last =~ $pattern ]] || { echo "FAIL: its last line does not match '$pattern': $last" >&2; exit 1; }
    ;;
  *)
    echo "usage: bench_test.sh figures|fails|fails-unwritable REGEX COMMAND..." >&2
    exit 2
    ;;
esac
echo "passed: status $status"
