#!/usr/bin/env bash
# End to end: how the real signal-reader, with the real TDLib and offline, meets a closed terminal.
# Its standard output goes into a pipe whose reader has already ended (as `| tee` does when
# the terminal is gone), so every console write fails; then it gets SIGHUP twice, as a closing
# terminal sends it (the kernel, then the shell). It must neither die of the broken pipe nor of
# the second SIGHUP, and end after its grace with 128 + 1, TDLib closed.
# Usage: stop_end_to_end_test.sh SIGNAL_READER WORK_DIR
set -euo pipefail
reader=$(realpath "$1") work=$2
api_hash=0123456789abcdef0123456789abcdef  # well formed but made up

rm -rf "$work"
mkdir -p "$work/run"
cd "$work/run"
printf '+4915112345678' >account.txt

# A network namespace of its own where the system allows it: no packet goes towards Telegram.
isolate=()
unshare --net true 2>/dev/null && isolate=(unshare --net --)

fail() {
  echo "FAIL: $*" >&2
  [[ -f $work/reader.err ]] && { echo "--- stderr:"; cat "$work/reader.err"; } >&2
  exit 1
}

# The reader starts only once the pipe's other end has gone; `exec` keeps the id in the file.
set -o pipefail
env -u TELEGRAM_PROXY TELEGRAM_API_ID=94575 TELEGRAM_API_HASH=$api_hash bash -c 'echo $$ >"$0"; sleep 1; exec "$@"' \
  "$work/reader.pid" "${isolate[@]}" "$reader" </dev/null 2>"$work/reader.err" | true &
pipeline=$!
for ((i = 0; i < 200; i++)); do
  [[ -e Telegram/td.binlog ]] && break
  sleep 0.1
done
[[ -e Telegram/td.binlog ]] || fail "the reader did not open its session"
sleep 0.5
pid=$(cat "$work/reader.pid")
# Back to back, as a closing terminal sends them; a reader with nothing to finish may already
# be gone when the second comes, and either way it must end with the first one's status.
kill -HUP "$pid"
kill -HUP "$pid" 2>/dev/null || true
status=0
wait "$pipeline" || status=$?
[[ $status == 129 ]] || fail "expected exit status 129 (128 + SIGHUP), got $status"
grep -q "^CRITICAL\|Segmentation\|Aborted" "$work/reader.err" && fail "the reader did not end cleanly"
echo "stopped by SIGHUP with status $status, its console a broken pipe"
