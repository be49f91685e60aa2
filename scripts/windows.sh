#!/usr/bin/env bash
# Builds the Windows package on Debian 12 (or in WSL), as root: signal-reader.exe, signal-chats.exe
# and signal-replay.exe cross-built for Windows x64, with TDLib's tdjson.dll, the licences and a
# short guide, in dist/signal-reader-windows-x64.zip. Copy the zip to the Windows machine and
# unpack it there.
# CHANNELS ("id=name;id=name", several channels) or CHANNEL_ID and CHANNEL_NAME (one), when set,
# choose the watched channels, as for scripts/reader.sh; they are kept in the build folder for
# later builds. Safe to run again: it installs and builds only what is missing or changed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/windows_deps.sh

build=build-windows/release
channel=()
[[ -n ${CHANNELS:-} ]] && channel+=("-DCHANNELS=$CHANNELS")
[[ -n ${CHANNEL_ID:-} ]] && channel+=("-DCHANNEL_ID=$CHANNEL_ID")
[[ -n ${CHANNEL_NAME:-} ]] && channel+=("-DCHANNEL_NAME=$CHANNEL_NAME")
launcher=()
command -v ccache >/dev/null 2>&1 && launcher+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# The toolchain counts only when the build folder is made.
[[ -f $build/CMakeCache.txt ]] || launcher+=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "${channel[@]}" >/dev/null
programs=(signal-reader signal-chats signal-replay)
nice -n 10 cmake --build "$build" -j2 --target "${programs[@]}"

# The programs must run on a bare Windows: they may import only Windows' own DLLs. tdjson.dll is
# loaded at run time, so it is no import either.
windows_dll='^(kernel32|user32|advapi32|shell32|ole32|bcrypt|ws2_32|msvcrt|api-ms-win-[a-z0-9-]+)\.dll$'
imports=()
for program in "${programs[@]}"; do
  while read -r dll; do
    if ! [[ ${dll,,} =~ $windows_dll ]]; then
      echo "windows: $program.exe imports $dll, which Windows does not have" >&2
      exit 1
    fi
    imports+=("${dll,,}")
  done < <(x86_64-w64-mingw32-objdump -p "$build/$program.exe" | sed -n 's/^\s*DLL Name: //p')
done
echo "windows: the programs import only Windows' own $(printf '%s\n' "${imports[@]}" | sort -u | tr '\n' ' ')"

# The package's folder: the programs without their symbols, TDLib, the guide and the licences.
stage=build-windows/package/signal-reader-windows-x64
deps=build-windows/deps
rm -rf "$stage"
mkdir -p "$stage/licenses"
for program in "${programs[@]}"; do
  x86_64-w64-mingw32-strip -o "$stage/$program.exe" "$build/$program.exe"
done
cp "$build/tdjson.dll" "$stage/"
tdlib_version=$(sed -n 's/.*"version": *"\([0-9.]*\)".*/\1/p' node_modules/prebuilt-tdlib/prebuilds/tdlib.json)
# Each licence with a line saying what it covers; the texts come from the Debian sources built
# from, Debian's own copyright files, and the npm package.
licence() {
  local name=$1 what=$2
  shift 2
  { echo "$what"; echo; cat "$@"; } >"$stage/licenses/$name.txt"
}
licence ICU "ICU 72.1 (its common library, in the three programs), from Debian's icu source package" "$deps/src/icu/LICENSE"
licence simdjson "simdjson (in the three programs), from Debian's simdjson source package" "$deps/src/simdjson/LICENSE"
licence nlohmann-json "JSON for Modern C++ by Niels Lohmann (in the three programs); Expat is the MIT licence" \
        /usr/share/doc/nlohmann-json3-dev/copyright
licence mingw-w64-runtime "The mingw-w64 runtime and winpthreads (in the three programs)" \
        /usr/share/doc/mingw-w64-x86-64-dev/copyright
licence gcc-runtime "GCC's libstdc++ and libgcc (in the three programs), under the GCC Runtime Library Exception" \
        /usr/share/doc/gcc-mingw-w64-base/copyright
licence TDLib "TDLib $tdlib_version (tdjson.dll), under the Boost Software License" packaging/windows/TDLib-LICENSE_1_0.txt
licence OpenSSL "OpenSSL 3 (linked into tdjson.dll), under the Apache License 2.0" /usr/share/common-licenses/Apache-2.0
licence zlib "zlib (linked into tdjson.dll)" /usr/share/doc/zlib1g/copyright
licence prebuilt-tdlib "prebuilt-tdlib, the npm package that tdjson.dll comes from" node_modules/prebuilt-tdlib/LICENSE
bash scripts/windows_guide.sh docs/windows.md "$stage/README-Windows.txt"
# Windows' own line ends, for Notepad.
for text in "$stage"/*.txt "$stage"/licenses/*.txt; do
  sed -i 's/\r$//; s/$/\r/' "$text"
done

mkdir -p dist
zip_file=dist/signal-reader-windows-x64.zip
rm -f "$zip_file"
(cd "$(dirname "$stage")" && zip -q -r -X "$OLDPWD/$zip_file" "$(basename "$stage")")
echo "windows: $zip_file ($(du -h "$zip_file" | cut -f1)), TDLib $tdlib_version:"
unzip -l "$zip_file" | sed -n 's/^ *\([0-9]\+\) .*  \(signal-reader-windows-x64\/.*[^/]\)$/  \2 (\1 bytes)/p'
