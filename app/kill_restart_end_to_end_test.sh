#!/usr/bin/env bash
# End to end: the real signal-reader, with the real TDLib and offline, killed without warning
# (SIGKILL, as a power loss or Windows' End task leaves it) once its session is open, then
# started again in the same folder. The second start must find the session free (the lock and
# TDLib's own went with the killed process) and its database usable: it goes as far as a first
# start does offline, giving up after 30 seconds with status 1 and the line the guides name.
# Usage: kill_restart_end_to_end_test.sh SIGNAL_READER WORK_DIR [EMULATOR...]
# EMULATOR: what runs the reader when it was cross-built (Wine); the caller then gives the network
# namespace (TEST_NETWORK_NAMESPACE set), with the Wine prefix's server started inside it.
set -euo pipefail
reader=$(realpath "$1") work=$2
emulator=("${@:3}")
api_hash=0123456789abcdef0123456789abcdef  # well formed but made up

rm -rf "$work"
mkdir -p "$work/run"
cd "$work/run"
source "$(dirname "$0")/program_copies.sh"
copy_programs_here ${#emulator[@]} reader
printf '+4915112345678' >account.txt

# A network namespace of its own where the system allows it: no packet goes towards Telegram.
isolate=()
[[ -z ${TEST_NETWORK_NAMESPACE:-} ]] && unshare --net true 2>/dev/null && isolate=(unshare --net --)

fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.out "$work"/*.err; do [[ -f $f ]] && { echo "--- $f:"; cat "$f"; } >&2; done
  exit 1
}

# Starts the reader in the background; its id in reader_pid (unshare, env and the emulator each
# exec the next, so under Wine too it is the Windows program's own process, not a launcher's).
start_reader() {
  env -u TELEGRAM_PROXY TELEGRAM_API_ID=94575 TELEGRAM_API_HASH=$api_hash "${isolate[@]}" "${emulator[@]}" "$reader" \
    </dev/null >"$work/$1.out" 2>"$work/$1.err" &
  reader_pid=$!
}

start_reader first
for ((i = 0; i < 300; i++)); do
  [[ -e Telegram/td.binlog ]] && break
  sleep 0.1
done
[[ -e Telegram/td.binlog ]] || fail "the first start did not open its session"
sleep 1  # TDLib at work on its database
tr '\0' '\n' </proc/"$reader_pid"/cmdline | grep -qxF "$reader" || fail "process $reader_pid is not the reader's own"
kill -KILL "$reader_pid"
status=0
wait "$reader_pid" || status=$?
[[ $status == 137 ]] || fail "the killed reader ended with $status, expected 137 (128 + SIGKILL)"

start=$SECONDS
start_reader second
status=0
wait "$reader_pid" || status=$?
elapsed=$((SECONDS - start))
! grep -qF "in use" "$work/second.err" || fail "the session was still taken after the kill"
[[ $status == 1 ]] || fail "the second start ended with $status, expected 1 (Telegram unreachable at start-up)"
[[ $(head -n 1 "$work/second.out") == "Connecting with account number: +4915112345678" ]] ||
  fail "the second start's stdout does not begin with the account number"
grep -qF "Telegram could not be reached within 30 seconds (" "$work/second.err" ||
  fail "the second start does not say that Telegram could not be reached within 30 seconds"
((elapsed <= 60)) || fail "the second start took $elapsed s"
! grep -qF "$api_hash" "$work"/*.out "$work"/*.err || fail "the api_hash appears in the output"
echo "ok: killed once its session was open, started again: status $status after $elapsed s"
