#!/usr/bin/env bash
# Builds everything and runs every test; then the same for Windows: scripts/windows_deps.sh, the
# cross build of everything in build-windows/tests and its tests under Wine. With --sanitize, only
# the Linux part, in a separate build with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh --test

build=build
extra=()
if [[ ${1:-} == --sanitize ]]; then
  build=build-sanitize
  extra=(-DSANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
fi
cmake -S . -B "$build" -G Ninja "${extra[@]}" >/dev/null
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j2
[[ $build == build ]] || exit 0

# Windows, once: the tests' own build folder, apart from the package's (build-windows/release).
bash scripts/windows_deps.sh
windows=build-windows/tests
cross=()
command -v ccache >/dev/null 2>&1 && cross+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# The toolchain counts only when the build folder is made.
[[ -f $windows/CMakeCache.txt ]] || cross+=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
# The proxy test of tdjson.dll under Wine takes the stand-in proxy of the Linux build just made.
cross+=(-DHOST_PROXY_LISTENER="$PWD/build/proxy_listener")
cmake -S . -B "$windows" -G Ninja -DCMAKE_BUILD_TYPE=Release "${cross[@]}" >/dev/null
start=$SECONDS
cmake --build "$windows"
echo "test: the Windows build took $((SECONDS - start)) s"
# The tests' Wine prefix (the emulator's, cmake/mingw-w64-x86_64.cmake) is kept in use for the
# whole run by a program that only waits, Notepad: left idle, its wineserver leaves 3 s after
# its last program, and a program that starts at that instant is reset ("recvmsg: Connection
# reset by peer") before its first line. Notepad is the first program of the prefix's server and
# opens a window, so Wine's background processes (the services, the desktop, RPC) start with
# its standard streams, none, not a test's: one holding a test's pipe would keep that test
# waiting as long as it runs, and while Notepad runs they all do. A server left from an earlier
# run is ended first (the prefix made, if it was missing), and this one with the script.
prefix=$PWD/$windows/wine
server=/usr/lib/wine/wineserver
bash scripts/wine_run.sh "$prefix" cmd /c exit 0 </dev/null >/dev/null  # makes the prefix on first use
WINEPREFIX=$prefix "$server" -k 2>/dev/null || true
WINEPREFIX=$prefix "$server" -w
trap 'WINEPREFIX=$prefix "$server" -k 2>/dev/null || true' EXIT
bash scripts/wine_run.sh "$prefix" notepad </dev/null >/dev/null 2>&1 &
# Wine's own command lines, as Windows writes them.
wine_background_up() {
  local program
  for program in notepad explorer rpcss; do
    grep -qsaF "system32\\$program.exe" /proc/[0-9]*/cmdline || return 1
  done
}
waited=0
while ! wine_background_up && ((waited++ < 1200)); do sleep 0.1; done
if ! wine_background_up; then
  echo "test: Wine's background processes did not all start beside Notepad; the tests under Wine go on without it" >&2
  WINEPREFIX=$prefix "$server" -k 2>/dev/null || true
  WINEPREFIX=$prefix "$server" -w
fi
# Under Wine a test program starts slowly: a generous time-out for the tests that set none of
# their own.
start=$SECONDS
ctest --test-dir "$windows" --output-on-failure -j2 --timeout 600
echo "test: the tests under Wine took $((SECONDS - start)) s"
