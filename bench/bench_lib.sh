# What every bench script does alike, sourced first:  source "$(dirname "$0")/bench_lib.sh" NAME
# Strict mode, with one line on stderr for any command that fails (the innermost one, even inside
# a subshell or a command substitution), so that a bench that stops measuring says where; fail
# and skip for the ends a script chooses; checks of its arguments; the tools it needs.
# Statuses: 0 measured, 1 measured nothing (a failure), 2 a bad argument, 77 skipped (it cannot
# run here: no root, not Linux, a tool missing).
bench_name=$1
set -eEuo pipefail
shopt -s inherit_errexit
bench_failure=$(mktemp)
bench_cleanups=()

# Runs COMMAND (a line of shell) when the script ends, after the commands given before it.
bench_at_exit() { bench_cleanups+=("$1"); }

bench_exit() {
  local i
  for ((i = ${#bench_cleanups[@]} - 1; i >= 0; i--)); do eval "${bench_cleanups[i]}" || true; done
  rm -f "$bench_failure"
}
trap bench_exit EXIT

# Notes WHY as the failure unless one was noted already, prints it from the script's own shell,
# and ends with STATUS.
bench_end() {
  local why=$1 status=$2
  [[ -s $bench_failure ]] || echo "$bench_name: $why" >"$bench_failure"
  ((BASH_SUBSHELL > 0)) || cat "$bench_failure" >&2
  exit "$status"
}
trap 'bench_end "failed (status $?) at line $LINENO: $BASH_COMMAND" 1' ERR

# Ends the bench: it measured nothing, for WHY.
fail() { bench_end "$1" 1; }

# Ends the bench without a figure, for WHY: it cannot run here.
skip() {
  echo "$bench_name: skipped: $1" >&2
  exit 77
}

# Ends with status 2 unless VALUE is a whole number of at least LEAST (default 1); NAME names it.
whole_number() {
  local name=$1 value=$2 least=${3:-1}
  [[ $value =~ ^[0-9]{1,9}$ ]] && ((10#$value >= least)) || bench_end "$name is a whole number of at least $least, got '$value'" 2
}

# Ends with status 2 unless DIR is a folder; NAME names it.
folder() {
  [[ -d $2 ]] || bench_end "$1 '$2' is no folder" 2
}

# Makes sure PROGRAM is there: scripts/bootstrap.sh --bench installs it (as root); with
# BENCH_NO_INSTALL set (as CTest runs the benches), the bench is skipped instead.
needs() {
  local program=$1
  command -v "$program" >/dev/null && return 0
  [[ -n ${BENCH_NO_INSTALL:-} ]] && skip "needs $program, which scripts/bootstrap.sh --bench installs"
  bash "$(dirname "${BASH_SOURCE[0]}")/../scripts/bootstrap.sh" --bench
  command -v "$program" >/dev/null || fail "needs $program, which scripts/bootstrap.sh --bench did not install"
}

# Prints the median of the numbers on standard input (the mean of the middle two for an even count).
median_of_lines() { sort -g | awk '{ v[NR] = $1 } END { if (NR) print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Waits for the stand-in TDLib in the program NAME (running as the caller's $pid, its record in
# DIR) to hand out its posts within LIMIT seconds, checks that the program ran on STAND_IN alone,
# then stops it with SIGTERM and expects 143. Fails saying why otherwise; clears $pid once the
# program has ended, so that the caller's clean-up does not kill another process of that number.
# Sets stand_in_loaded to the stand-in's line of its own ("loaded ... by ... pid N").
bench_finish_stand_in_run() {
  local name=$1 dir=$2 stand_in=$3 limit=$4 status=0 waited=0
  while [[ ! -f $dir/record ]]; do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid" || status=$?
      pid=
      fail "$name ended (status $status) before the stand-in's posts were done: $(tail -n 1 "$dir/err")"
    fi
    if ((waited >= 50)) && [[ ! -f $dir/record.loaded ]]; then
      fail "$name (pid $pid) did not load the stand-in TDLib: no line of its own after 10 s; it runs on another libtdjson, or none"
    fi
    ((waited < limit * 5)) ||
      fail "the stand-in in $name (pid $pid) had not handed out its posts after $limit s: the channel was never opened, or a post's path stalls$(
        [[ ! -s $dir/err ]] || echo "; it said: $(tail -n 1 "$dir/err")")"
    nap 0.2
    waited=$((waited + 1))
  done
  stand_in_loaded=$(<"$dir/record.loaded")
  [[ $stand_in_loaded == "loaded $stand_in by "*" pid $pid" ]] ||
    fail "the stand-in's line names another process or library than $name's (pid $pid): $stand_in_loaded"
  local other
  other=$(grep -o '/[^ ]*tdjson[^ ]*' "/proc/$pid/maps" | sort -u | grep -vxF "$stand_in" || true)
  [[ -z $other ]] || fail "$name has another TDLib mapped beside the stand-in: $other"
  kill -TERM "$pid"
  wait "$pid" || status=$?
  pid=
  ((status == 143)) || fail "$name, stopped by SIGTERM, ended with status $status instead of 143: $(tail -n 1 "$dir/err")"
  ! grep -q '^error ' "$dir/record" || fail "the stand-in in $name: $(sed -n 's/^error //p' "$dir/record")"
}
