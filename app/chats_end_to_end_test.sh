#!/usr/bin/env bash
# End to end: signal-chats with the real TDLib, offline, each case in a fresh folder.
#   locked_session: while signal-reader runs in the folder, signal-chats says so at once and
#                   ends non-zero, before TDLib is even started; the reader, stopped by SIGTERM,
#                   then ends with 143.
#   no_credentials: the credentials are checked first, and nothing is created; a settings file
#                   with a bad line is named with its line, before the credentials.
#   empty_input:    the phone number prompt (on stderr) meets an ended standard input.
# Usage: chats_end_to_end_test.sh SIGNAL_READER SIGNAL_CHATS CASE WORK_DIR [EMULATOR...]
# EMULATOR: what runs signal-chats when it was cross-built (Wine).
set -euo pipefail
reader=$(realpath "$1") chats=$(realpath "$2") case=$3 work=$4
emulator=("${@:5}")
api_hash=0123456789abcdef0123456789abcdef  # well formed but made up

rm -rf "$work"
mkdir -p "$work/run"
cd "$work/run"
source "$(dirname "$0")/program_copies.sh"
copy_programs_here ${#emulator[@]} chats

# Where the system can give the programs a network namespace of their own (Linux, as root),
# they run there with no network at all, so that no packet goes towards Telegram.
isolate=()
unshare --net true 2>/dev/null && isolate=(unshare --net --)

fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.out "$work"/*.err; do [[ -f $f ]] && { echo "--- $f:"; cat "$f"; } >&2; done
  exit 1
}

run_chats() {
  status=0
  env -u TELEGRAM_API_ID -u TELEGRAM_API_HASH -u TELEGRAM_PROXY -u SIGNAL_FILES_DIR "$@" "${isolate[@]}" "${emulator[@]}" "$chats" </dev/null >"$work/chats.out" 2>"$work/chats.err" ||
    status=$?
}

case $case in
locked_session)
  printf '+4915112345678' >account.txt
  env -u TELEGRAM_PROXY TELEGRAM_API_ID=94575 TELEGRAM_API_HASH=$api_hash "${isolate[@]}" "$reader" </dev/null \
    >"$work/reader.out" 2>"$work/reader.err" &
  reader_pid=$!  # unshare runs the reader in its own place, so this is the reader's id
  for ((i = 0; i < 200; i++)); do
    [[ -e Telegram/td.binlog ]] && break
    sleep 0.1
  done
  [[ -e Telegram/td.binlog ]] || fail "the reader did not open its session"
  sleep 0.5  # TDLib locks the binlog right after creating it
  run_chats TELEGRAM_API_ID=94575 TELEGRAM_API_HASH=$api_hash
  kill -TERM "$reader_pid"
  reader_status=0
  wait "$reader_pid" || reader_status=$?
  [[ $status != 0 ]] || fail "signal-chats ended with 0 while the reader held the session"
  grep -qF "the Telegram session \"Telegram\" in this folder is in use (process $reader_pid): signal-reader" "$work/chats.err" ||
    fail "signal-chats does not say that the reader (process $reader_pid) is running here"
  ! grep -q "tdlib" "$work/chats.err" || fail "signal-chats started TDLib instead of looking at the lock first"
  [[ ! -s $work/chats.out ]] || fail "signal-chats printed a list"
  [[ $reader_status == 143 ]] || fail "the reader stopped by SIGTERM ended with $reader_status, expected 143"
  ;;
no_credentials)
  run_chats
  [[ $status != 0 ]] || fail "no credentials, yet status 0"
  grep -qF "TELEGRAM_API_ID is not set" "$work/chats.err" || fail "stderr does not name TELEGRAM_API_ID"
  [[ -z $(files_made_here) ]] || fail "files were created"
  printf 'TELEGRAM_API_ID=94575\r\nTELEGRAM_API_HASH %s\r\n' "$api_hash" >signal-reader.env
  run_chats
  [[ $status == 1 ]] || fail "a bad line in signal-reader.env, yet status $status"
  grep -qF "signal-reader.env, line 2: expected KEY=value" "$work/chats.err" || fail "stderr does not name the file's bad line"
  [[ $(files_made_here) == signal-reader.env ]] || fail "files were created"
  ;;
empty_input)
  run_chats TELEGRAM_API_ID=94575 TELEGRAM_API_HASH=$api_hash
  [[ $status == 3 ]] || fail "the prompt met an ended input, yet status $status (3: a person must log in)"
  grep -qF "run the reader once in a terminal or console window" "$work/chats.err" || fail "the message does not say how to log in"
  grep -qF "Enter the phone number of telegram account (with prefix +): " "$work/chats.err" ||
    fail "the prompt is not on stderr"
  [[ ! -s $work/chats.out ]] || fail "something other than the list went to stdout"
  [[ ! -e account.txt ]] || fail "account.txt was written without an answer"
  ;;
*)
  fail "unknown case $case"
  ;;
esac
! grep -qF "$api_hash" "$work"/*.out "$work"/*.err || fail "the api_hash appears in the output"
echo "ok: $case (signal-chats status $status)"
