#!/usr/bin/env bash
# Installs everything the build needs on Debian 12, as root. Safe to run again: it installs only
# what is missing and keeps the pinned TDLib unless the lock file changed.
#   scripts/bootstrap.sh            what the reader needs to build and run
#   scripts/bootstrap.sh --test     also what only the tests use
#   scripts/bootstrap.sh --bench    also what only the bench scripts use
#   scripts/bootstrap.sh --windows  also what the Windows cross build and its tests under Wine use
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ clang libclang-rt-14-dev pkg-config libicu-dev nlohmann-json3-dev libsimdjson-dev
          nettle-dev libgtest-dev libgmock-dev libbenchmark-dev libsystemd-dev)
for flag in "$@"; do
  case $flag in
    # the review page in a real browser; systemd-analyze for the unit; ip for the proxy test's namespace
    --test) packages+=(chromium-headless-shell systemd iproute2) ;;
    --bench) packages+=(time chromium-headless-shell linux-perf valgrind) ;;  # peak memory; the review page's rendering; profiles
    # the cross compiler, Wine, dpkg-source for Debian's sources, the package's zip, GoogleTest's
    # sources; ip for the network namespace of the package's check and of the tests under Wine
    --windows) packages+=(g++-mingw-w64-x86-64-posix wine64 wine dpkg-dev zip unzip googletest iproute2) ;;
    *) echo "usage: scripts/bootstrap.sh [--test] [--bench] [--windows]" >&2; exit 2 ;;
  esac
done
# Node.js from elsewhere (for example NodeSource) bundles npm and conflicts with Debian's npm.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "bootstrap: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# TDLib, pinned with its integrity in package-lock.json; npm ci refuses a mismatching download.
lib=node_modules/@prebuilt-tdlib/linux-x64-glibc/libtdjson.so
dll=node_modules/prebuilt-tdlib/prebuilds/tdlib-windows-x64/tdjson.dll
stamp=node_modules/.lock-stamp
if [[ ! -f $lib || ! -f $dll || ! -f $stamp ]] || ! cmp -s package-lock.json "$stamp"; then
  echo "bootstrap: installing the pinned TDLib"
  npm ci --ignore-scripts --no-audit --no-fund
  cp package-lock.json "$stamp"
fi
