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
