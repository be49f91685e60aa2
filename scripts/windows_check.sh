#!/usr/bin/env bash
# Checks the Windows package as a trader gets it: the zip unpacked, its programs run under Wine.
#   - signal-replay.exe replays the export fixture (replay/testdata/export.json) to the fixture's
#     console lines and signal file, compared by replay/replay_check.cmake;
#   - signal-reader.exe started in its folder without settings names the missing one, ends with
#     status 1 and writes nothing;
#   - a first start with made-up credentials and no network gives up with the line that the guide
#     tells traders of, "Telegram could not be reached within 30 seconds (connecting)", status 1.
# It all runs in a network namespace with only loopback, in a Wine prefix of the check's own
# (build-windows/package/wine) that is made and served inside it (testing/wine_in_network_namespace.sh),
# so that nothing of the package reaches the network. As root; called by scripts/windows.sh:
#   scripts/windows_check.sh ZIP
# Exits with 0 when every part held; otherwise with 1 after a line saying what did not. Where no
# network namespace can be made the check fails: it is not skipped.
set -euo pipefail
if (($# != 1)); then
  echo "usage: scripts/windows_check.sh ZIP" >&2
  exit 2
fi
# The second part runs in the namespace, called as: windows_check.sh --in-namespace
part=whole
if [[ $1 == --in-namespace ]]; then
  part=in-namespace
else
  zip_file=$(realpath "$1")
fi
cd "$(dirname "$0")/.."
root=$(pwd -P)
work=$root/build-windows/package/check
prefix=$root/build-windows/package/wine
folder=$work/signal-reader-windows-x64

say() { echo "windows_check: $*"; }
fail() { echo "windows_check: $*" >&2; exit 1; }

if [[ $part == whole ]]; then
  start=$SECONDS
  rm -rf "$work"
  mkdir -p "$work"
  unzip -q "$zip_file" -d "$work" || fail "$zip_file does not unpack"
  [[ -d $folder ]] || fail "$zip_file holds no folder signal-reader-windows-x64"
  status=0
  bash testing/wine_in_network_namespace.sh "$prefix" bash "$root/scripts/windows_check.sh" --in-namespace ||
    status=$?
  if ((status == 77)); then
    fail "no network namespace can be made here (it needs root, unshare and ip from iproute2), and the" \
         "check runs only in one: the package stays unchecked"
  fi
  ((status == 0)) || exit 1
  say "the package holds: $((SECONDS - start)) s"
  exit 0
fi

# ---- in the namespace ----
emulator=$root/scripts/wine_run.sh
testdata=$root/replay/testdata

# Runs signal-reader.exe in the package's folder as a trader starts it, with nothing of the
# caller's settings and nothing on standard input; sets status, its output in $work/NAME.out|err.
run_reader() {
  local name=$1
  status=0
  (cd "$folder" && env -u TELEGRAM_API_ID -u TELEGRAM_API_HASH -u TELEGRAM_PROXY -u SIGNAL_FILES_DIR -u CHANNELS -u CHANNEL_ID \
     -u CHANNEL_NAME -u SIGNAL_FILE_HANDOFF -u SIGNAL_MAX_AGE \
     timeout 120 "$emulator" "$prefix" "$folder/signal-reader.exe" </dev/null \
     >"$work/$name.out" 2>"$work/$name.err") || status=$?
}
# Fails naming the part, with what the program wrote.
fail_with_output() {
  local name=$1
  shift
  {
    echo "--- status $status; standard output ($work/$name.out):"
    cat "$work/$name.out"
    echo "--- standard error ($work/$name.err):"
    cat "$work/$name.err"
  } >&2
  fail "$*"
}

start=$SECONDS
made_here=""
[[ -f $prefix/.made-headless ]] || made_here=", with the Wine prefix made"
cmake -DREPLAY="$folder/signal-replay.exe" "-DEMULATOR=$emulator;$prefix" \
      -DWORK="$work/replay" -DINPUT="$testdata/export.json" -DNAME=result.json \
      -DEXPECTED_OUT="$testdata/export.out" -DEXPECTED_ERR="$testdata/export.err" \
      -DEXPECTED_SIGNAL="$testdata/export.signal" -P replay/replay_check.cmake ||
  fail "signal-replay.exe does not replay the export fixture to its console lines and signal file (above)"
say "signal-replay.exe replays the export fixture: $((SECONDS - start)) s$made_here"

start=$SECONDS
before=$(ls -A "$folder")
run_reader no_settings
if ((status != 1)) || ! grep -q "TELEGRAM_API_ID is not set" "$work/no_settings.err" ||
   [[ -s $work/no_settings.out ]]; then
  fail_with_output no_settings "signal-reader.exe without settings does not end with status 1 naming TELEGRAM_API_ID"
fi
[[ $(ls -A "$folder") == "$before" ]] || fail "signal-reader.exe without settings wrote into its folder: $(ls -A "$folder")"
say "signal-reader.exe without settings: $(head -n 1 "$work/no_settings.err" | tr -d '\r') (status 1, $((SECONDS - start)) s)"

# The settings file as Notepad saves it (CR LF); the credentials are well formed but made up.
start=$SECONDS
printf 'TELEGRAM_API_ID=94575\r\nTELEGRAM_API_HASH=0123456789abcdef0123456789abcdef\r\n' >"$folder/signal-reader.env"
printf '+4915112345678\n' >"$folder/account.txt"
run_reader offline_start
gave_up="Telegram could not be reached within 30 seconds (connecting)"
if ((status != 1)) || ! grep -qF "$gave_up" "$work/offline_start.err"; then
  fail_with_output offline_start "signal-reader.exe's first start without a network does not end with status 1 and \"$gave_up\""
fi
[[ -d $folder/Telegram ]] || fail "signal-reader.exe's first start made no session folder Telegram"
say "signal-reader.exe's first start without a network: $(grep -F "$gave_up" "$work/offline_start.err" | head -n 1 | tr -d '\r') (status 1, $((SECONDS - start)) s)"
