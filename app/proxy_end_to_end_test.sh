#!/usr/bin/env bash
# End to end: the real signal-reader with the real TDLib through a proxy, in a network namespace
# of its own where only the loopback interface exists, so no packet leaves the machine.
#   socks5:      a SOCKS5 proxy given as socks5://user:password@127.0.0.1:port (percent-escaped)
#                receives TDLib's greeting (version 5, offering a user name and password) and
#                then the decoded user name and password; SIGTERM then ends the reader with 143.
#   http:        an HTTP proxy receives TDLib's CONNECT.
#   mtproto:     an MTProto proxy given as a t.me link receives TDLib's first bytes.
#   unreachable: nothing listens where the proxy should be: after 30 seconds the reader gives up
#                with status 1, saying that the proxy could not be reached.
#   bad_setting: a malformed TELEGRAM_PROXY stops the reader and signal-chats before anything is
#                asked or created, with one line naming the variable (no namespace needed).
# In no case does a password or secret appear in what the programs print.
# Usage: proxy_end_to_end_test.sh [--tdlib=LIBRARY --tdlib-needed=NAME] SIGNAL_READER SIGNAL_CHATS
#                                 PROXY_LISTENER CASE WORK_DIR [EMULATOR...]
#   --tdlib, --tdlib-needed: the reader runs on LIBRARY, another TDLib release than the one it was
#       linked with, through a link named NAME (the library the program needs) in a folder the
#       loader searches first; the loader's record proves which file it took.
#   EMULATOR: what runs the programs when they were cross-built (Wine). The caller then gives the
#       namespace (TEST_NETWORK_NAMESPACE set), with the Wine prefix's server started inside it,
#       and the stop is a kill of the Windows program's process: its status is not checked here.
# Exits with 77 (skipped) where no network namespace can be made (not root, no unshare or ip), or
# where PROXY_LISTENER is no program (the cross build names none unless given the host's).
set -euo pipefail
arguments=("$@")
tdlib="" tdlib_needed=""
while [[ ${1:-} == --* ]]; do
  case $1 in
  --tdlib=*) tdlib=$(realpath "${1#*=}") ;;
  --tdlib-needed=*) tdlib_needed=${1#*=} ;;
  *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
reader=$(realpath "$1") chats=$(realpath "$2") listener=$3 case=$4 work=$5
emulator=("${@:6}")
api_hash=0123456789abcdef0123456789abcdef  # well formed but made up

if [[ $case != bad_setting && ! -x $listener ]]; then
  echo "skipped: no stand-in proxy built for the host at '$listener' (testing/proxy_listener)"
  exit 77
fi
[[ $case == bad_setting ]] || listener=$(realpath "$listener")
if [[ $case != bad_setting && -z ${TEST_NETWORK_NAMESPACE:-} ]]; then
  command -v ip >/dev/null && unshare --net true 2>/dev/null || {
    echo "skipped: no network namespace can be made here (needs root, unshare and ip from iproute2)"
    exit 77
  }
  exec env TEST_NETWORK_NAMESPACE=1 unshare --net -- bash "$0" "${arguments[@]}"
fi
[[ $case != bad_setting ]] && ip link set lo up

rm -rf "$work"
mkdir -p "$work/run"
cd "$work/run"
source "$(dirname "$0")/program_copies.sh"
copy_programs_here ${#emulator[@]} reader chats

fail() {
  echo "FAIL: $case: $*" >&2
  for f in "$work"/*.out "$work"/*.err "$work"/record; do [[ -f $f ]] && { echo "--- $f:"; cat "$f"; } >&2; done
  exit 1
}

# Another TDLib, found first by the loader, which notes the file it took in $work/loader.*.
tdlib_settings=()
if [[ -n $tdlib ]]; then
  mkdir -p "$work/tdlib"
  ln -s "$tdlib" "$work/tdlib/$tdlib_needed"
  tdlib_settings=(LD_LIBRARY_PATH="$work/tdlib" LD_DEBUG=libs LD_DEBUG_OUTPUT="$work/loader")
fi

# Starts the reader with TELEGRAM_PROXY=$1 in the background; its id in reader_pid (every step
# execs the next, so under Wine too this is the Windows program's own process).
start_reader() {
  env TELEGRAM_API_ID=94575 TELEGRAM_API_HASH=$api_hash TELEGRAM_PROXY="$1" "${tdlib_settings[@]}" \
    "${emulator[@]}" "$reader" </dev/null >"$work/reader.out" 2>"$work/reader.err" &
  reader_pid=$!
}

# The reader ran on the TDLib given: the file the loader initialised for it is that library.
expect_tdlib_used() {
  [[ -n $tdlib ]] || return 0
  local loaded
  loaded=$(sed -n 's/^.*calling init: \(.*libtdjson.*\)$/\1/p' "$work"/loader.* 2>/dev/null | tail -n 1) || true
  [[ -n $loaded ]] || fail "the loader's record names no libtdjson"
  [[ $(realpath "$loaded") == "$tdlib" ]] || fail "the reader ran on $(realpath "$loaded"), not on $tdlib"
  echo "the reader ran on $tdlib"
}

# Starts the stand-in proxy; its port in port.
start_listener() {
  "$listener" "$work/port" "$work/record" 2>"$work/listener.err" &
  listener_pid=$!
  for ((i = 0; i < 50; i++)); do
    [[ -f $work/port ]] && break
    sleep 0.1
  done
  [[ -f $work/port ]] || fail "the stand-in proxy did not start"
  port=$(<"$work/port")
}

# Waits (up to 30 seconds) for the stand-in proxy's record, then stops the reader with SIGTERM
# (under an emulator, kills it).
record_then_stop() {
  for ((i = 0; i < 300; i++)); do
    [[ -f $work/record ]] && break
    sleep 0.1
  done
  # Under Wine the id is the Windows program's own process (each step execs the next), not a
  # launcher's: killing a launcher would leave the program running.
  if ((${#emulator[@]})) && [[ -e /proc/$reader_pid ]]; then
    tr '\0' '\n' </proc/"$reader_pid"/cmdline | grep -qxF "$reader" || fail "process $reader_pid is not the reader's own"
  fi
  # A reader that ended by itself is told by its status below.
  if ((${#emulator[@]})); then kill -KILL "$reader_pid"; else kill -TERM "$reader_pid"; fi 2>/dev/null || true
  reader_status=0
  wait "$reader_pid" || reader_status=$?
  wait "$listener_pid" || true
  [[ -f $work/record ]] || fail "no connection reached the proxy"
  ((${#emulator[@]})) ||
    [[ $reader_status == 143 ]] || fail "the reader stopped by SIGTERM ended with $reader_status, expected 143"
  expect_tdlib_used
}

# None of the given texts appears in what the programs printed.
expect_hidden() {
  for secret in "$@"; do
    ! grep -rqF -- "$secret" "$work"/*.out "$work"/*.err || fail "\"$secret\" appears in the output"
  done
}

secret=dd000102030405060708090a0b0c0d0e0f
case $case in
socks5)
  printf '+4915112345678' >account.txt
  start_listener
  start_reader "socks5://trader:s3cr%40t%3A1@127.0.0.1:$port"
  record_then_stop
  grep -qx "first 05 02 00 02" "$work/record" || fail "the proxy got no SOCKS5 greeting offering a user name and password"
  grep -qx "user trader" "$work/record" || fail "the proxy got another user name"
  grep -qx "password s3cr@t:1" "$work/record" || fail "the proxy got another password"
  expect_hidden "s3cr@t:1" "s3cr%40t%3A1" "$api_hash"
  ;;
http)
  printf '+4915112345678' >account.txt
  start_listener
  start_reader "http://trader:h77p%21pw@127.0.0.1:$port"
  record_then_stop
  grep -q "^first 43 4f 4e 4e 45 43 54 20" "$work/record" || fail "the proxy got no CONNECT"
  expect_hidden "h77p!pw" "h77p%21pw" "$api_hash"
  ;;
mtproto)
  printf '+4915112345678' >account.txt
  start_listener
  start_reader "https://t.me/proxy?server=127.0.0.1&port=$port&secret=$secret"
  record_then_stop
  grep -q "^first [0-9a-f]" "$work/record" || fail "the proxy got nothing"
  expect_hidden "$secret" "$api_hash"
  ;;
unreachable)
  printf '+4915112345678' >account.txt
  start_reader "socks5://trader:unre4chable@127.0.0.1:1"
  reader_status=0
  wait "$reader_pid" || reader_status=$?
  [[ $reader_status == 1 ]] || fail "expected exit status 1, got $reader_status"
  grep -qF "within 30 seconds" "$work/reader.err" || fail "stderr does not report the time-out"
  grep -qF "(connecting to the proxy); the proxy at 127.0.0.1:1 (TELEGRAM_PROXY) could not be reached" "$work/reader.err" ||
    fail "stderr does not say that the proxy could not be reached"
  [[ $(head -n 1 "$work/reader.out") == "Connecting with account number: +4915112345678" ]] ||
    fail "stdout does not begin with the account number"
  expect_hidden "unre4chable" "$api_hash"
  expect_tdlib_used
  ;;
bad_setting)
  for program in "$reader" "$chats"; do
    name=$(basename "$program")
    status=0
    env TELEGRAM_API_ID=94575 TELEGRAM_API_HASH=$api_hash TELEGRAM_PROXY="socks5://trader:hunter2@127.0.0.1:65536" \
      "${emulator[@]}" "$program" </dev/null >"$work/$name.out" 2>"$work/$name.err" || status=$?
    [[ $status == 1 ]] || fail "$name ended with $status, expected 1"
    [[ $(<"$work/$name.err") == "TELEGRAM_PROXY is malformed: the port of the address is no number from 1 to 65535" ]] ||
      fail "$name: stderr is not the one line naming TELEGRAM_PROXY"
    [[ ! -s $work/$name.out ]] || fail "$name printed something before the setting was checked"
    [[ -z $(files_made_here) ]] || fail "$name created files"
  done
  expect_hidden "hunter2" "$api_hash"
  ;;
*)
  fail "unknown case"
  ;;
esac
echo "ok: $case"
