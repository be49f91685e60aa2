#!/bin/sh
# Runs a Windows program under Wine in the Wine prefix PREFIX, which it makes on first use: the
# emulator through which CTest runs the cross-built tests.
#   scripts/wine_run.sh PREFIX PROGRAM.exe [ARGUMENT...]
# WINEDLLOVERRIDES given by the caller (a DLL switched off, say) come before this script's own.
set -eu
if [ $# -lt 2 ]; then
  echo "usage: scripts/wine_run.sh PREFIX PROGRAM.exe [ARGUMENT...]" >&2
  exit 2
fi
prefix=$1
shift
case $prefix in /*) ;; *) prefix=$PWD/$prefix ;; esac  # Wine takes only an absolute one
wine=/usr/lib/wine/wine64
if [ ! -x "$wine" ]; then
  echo "wine_run: $wine is missing: run scripts/windows_deps.sh, which installs wine64" >&2
  exit 2
fi
export WINEPREFIX="$prefix" WINELOADER="$wine" WINEDEBUG="${WINEDEBUG:--all}"
# Quiet and headless: no menu entries or file associations, no offer to install Mono or Gecko.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winemenubuilder.exe,mscoree,mshtml=d"

# The prefix is made once, under a lock: tests started side by side would each begin making it.
# The mark is left only when it was made whole; one cut short is made again (Wine updates it).
made="$prefix/.made-headless"
if [ ! -f "$made" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$made" ]; then
      # Headless: Wine's null display driver, so that windows exist without a display (the
      # reader's hidden window, which hears log-off and shut-down).
      "$wine" wineboot --init >/dev/null 2>&1 &&
        "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 &&
        /usr/lib/wine/wineserver -w &&
        [ -f "$prefix/system.reg" ] && touch "$made"
    fi
  ) 9>"$prefix.lock" || true
  if [ ! -f "$made" ]; then
    echo "wine_run: could not make the Wine prefix $prefix" >&2
    exit 2
  fi
fi
exec "$wine" "$@"
