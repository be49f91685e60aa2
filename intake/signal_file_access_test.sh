#!/usr/bin/env bash
# The signal file as a link into the terminal's MQL4/Files folder, through the real program
# (signal-replay writes it exactly as the reader does), in the layout of a Wine prefix:
#   - the folder is writable: the command lands in the terminal's file, the link stays;
#   - the folder is one the user may not write (as root: a read-only bind mount in a mount
#     namespace of its own, and another user through setpriv; otherwise: the folder's write bit
#     taken away): the message fails, the error names the file and the link's target, and an
#     earlier command in the file is kept.
# Usage: signal_file_access_test.sh SIGNAL_REPLAY CHANNEL_ID WORK_DIR. Exit status 77: skipped.
set -euo pipefail
replay=$(realpath "$1") channel_id=$2 work=$3

rm -rf "$work"
mkdir -p "$work"
input=$work/messages.jsonl
printf '{"id": 7, "date": 1700000000, "peer": {"type": "channel", "id": %s}, "text": "EURUSD | SELL LIMIT @ 1.09\\nSL 1.10"}\n' \
  "$channel_id" >"$input"
command=/open\ EURUSD,SELL,1.09,1.10,0,-1,-1,1700000000

fail() {
  echo "FAIL: $*" >&2
  [[ -f $work/err ]] && { echo "--- stderr:" >&2; cat "$work/err" >&2; }
  exit 1
}

# A reader folder whose CHANNEL_01.txt links into a terminal's folder inside a Wine prefix.
layout() {
  local name=$1
  reader=$work/$name/signal-reader
  files="$work/$name/wine/drive_c/Program Files (x86)/MetaTrader 4/MQL4/Files"
  mkdir -p "$reader" "$files"
  ln -s "$files/CHANNEL_01.txt" "$reader/CHANNEL_01.txt"
  chmod -R a+rX "$work/$name"
}

# Runs the replay in the reader folder, prefixed by "$@" (a way to run it as another user or
# in another mount namespace); keeps the status in $status.
replay_in_reader() {
  status=0
  (cd "$reader" && "$@" "$replay" "$input") >"$work/out" 2>"$work/err" || status=$?
}

expect_refused() {
  local what=$1 reason=$2 kept=$3
  [[ $status == 0 ]] || fail "$what: exit status $status; a failed message is no failure of the replay"
  grep -qF "     MT4 signal: $command" "$work/out" || fail "$what: the command was not printed"
  grep -qF "cannot create signal file \"CHANNEL_01.txt\" (a link to \"$files/CHANNEL_01.txt\"): $reason" "$work/err" ||
    fail "$what: the error does not name the file, its target and '$reason'"
  [[ -L $reader/CHANNEL_01.txt ]] || fail "$what: the link is gone"
  if [[ -n $kept ]]; then
    [[ $(cat "$files/CHANNEL_01.txt") == "$kept" ]] || fail "$what: the earlier command was lost"
  else
    [[ ! -e $files/CHANNEL_01.txt ]] || fail "$what: a signal file appeared"
  fi
  echo "ok: $what"
}

layout writable
replay_in_reader env
[[ $status == 0 ]] || fail "writable folder: exit status $status"
[[ -L $reader/CHANNEL_01.txt ]] || fail "writable folder: the link was replaced"
[[ $(cat "$files/CHANNEL_01.txt") == "$command" ]] || fail "writable folder: the terminal's file does not hold the command"
echo "ok: writable folder"

ran=0
if [[ $(id -u) != 0 ]]; then
  layout no_write_bit
  chmod a-w "$files"
  replay_in_reader env
  chmod u+w "$files"
  expect_refused "folder without write permission" "Permission denied" ""
  ran=1
else
  if unshare -m true 2>/dev/null; then
    layout read_only_mount
    printf '/close GBPUSD,1699999999' >"$files/CHANNEL_01.txt"
    # unshare makes the new namespace's mounts private, so the bind mount stays inside it.
    replay_in_reader unshare -m -- sh -c 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && shift && exec "$@"' \
      sh "$files"
    expect_refused "read-only mount" "Read-only file system" "/close GBPUSD,1699999999"
    ran=1
  else
    echo "skipped: read-only mount (no mount namespace here)"
  fi
  if command -v setpriv >/dev/null && setpriv --reuid=nobody --regid=nogroup --clear-groups true 2>/dev/null &&
     setpriv --reuid=nobody --regid=nogroup --clear-groups test -x "$replay"; then
    layout other_user
    replay_in_reader setpriv --reuid=nobody --regid=nogroup --clear-groups
    expect_refused "folder of another user" "Permission denied" ""
    ran=1
  else
    echo "skipped: another user (setpriv cannot run the program as nobody here)"
  fi
fi
((ran)) || exit 77
