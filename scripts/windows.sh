#!/usr/bin/env bash
# Builds the Windows package on Debian 12 (or in WSL), as root: signal-reader.exe, signal-chats.exe
# and signal-replay.exe cross-built for Windows x64, with TDLib's tdjson.dll, the licences and a
# short guide, in dist/signal-reader-windows-x64.zip. Copy the zip to the Windows machine and
# unpack it there.
# One commit gives the same zip, byte for byte, on every machine and in every folder; the run ends
# by printing its SHA-256 and writing it to dist/signal-reader-windows-x64.zip.sha256 as sha256sum
# does ("HASH  signal-reader-windows-x64.zip"). The zip is left in dist/ only after it passed its
# check under Wine (scripts/windows_check.sh); a run that fails leaves no zip and no SHA-256 there.
# One package serves every trader: the channels and the other settings are set on the Windows
# machine, in signal-reader.env beside the programs. Safe to run again: it installs and builds
# only what is missing or changed, and checks a zip that passed before only once.
set -euo pipefail
cd "$(dirname "$0")/.."
fail() { echo "windows: $*" >&2; exit 1; }

zip_name=signal-reader-windows-x64.zip
zip_file=dist/$zip_name
# A zip of an earlier run goes first: whatever fails below, dist/ then holds no package that is
# not this run's, checked.
rm -f "$zip_file" "$zip_file.sha256"

bash scripts/windows_deps.sh

# The date that the zip's entries and the programs' headers carry: the commit's, so that one commit
# gives one zip; SOURCE_DATE_EPOCH (seconds since 1970), where set, instead. A checkout with changes
# not committed is packaged with its commit's date too, so that its runs agree with each other.
if [[ -n ${SOURCE_DATE_EPOCH:-} ]]; then
  [[ $SOURCE_DATE_EPOCH =~ ^[0-9]+$ ]] || fail "SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH is no number of seconds since 1970"
  date=$SOURCE_DATE_EPOCH
  dated_by="SOURCE_DATE_EPOCH"
else
  # Root builds a checkout that may belong to another user: git would refuse to read it, and its
  # status would leave the index owned by root.
  git=(git --no-optional-locks -c "safe.directory=$(pwd -P)")
  date=$("${git[@]}" log -1 --format=%ct 2>/dev/null) ||
    fail "no git commit here to date the package by: set SOURCE_DATE_EPOCH to the date its files should carry (seconds since 1970)"
  dated_by="commit $("${git[@]}" rev-parse --short=12 HEAD)"
  if [[ -n $("${git[@]}" status --porcelain --untracked-files=no) ]]; then
    echo "windows: the checkout has changes not committed: the package is built from them, so it is not" \
         "the package of $dated_by (whose date it carries), and its SHA-256 is another" >&2
    dated_by+=" with changes not committed"
  fi
fi

build=build-windows/release
if [[ -n ${CHANNELS:-}${CHANNEL_ID:-}${CHANNEL_NAME:-} ]]; then
  echo "windows: the channels are no part of the package any more: set CHANNELS (or CHANNEL_ID and CHANNEL_NAME) in" \
       "signal-reader.env beside signal-reader.exe on the Windows machine"
fi
launcher=()
command -v ccache >/dev/null 2>&1 && launcher+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# The toolchain counts only when the build folder is made.
[[ -f $build/CMakeCache.txt ]] || launcher+=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
# Ninja builds again what changed sources or flags touch, but not what another cross compiler would
# build otherwise: a build folder that last built with another toolchain than windows_deps.sh's
# libraries (its key in build-windows/deps/toolchain) is built anew.
toolchain=build-windows/deps/toolchain
if ! cmp -s "$toolchain" "$build/toolchain"; then
  cmake --build "$build" --target clean >/dev/null
  cp "$toolchain" "$build/toolchain"
fi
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
# strip writes the PE header anew, with the time of now unless SOURCE_DATE_EPOCH says another.
for program in "${programs[@]}"; do
  SOURCE_DATE_EPOCH=$date x86_64-w64-mingw32-strip -o "$stage/$program.exe" "$build/$program.exe"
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
licence simdjson "simdjson (in signal-replay), from Debian's simdjson source package" "$deps/src/simdjson/LICENSE"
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

# What the zip keeps of a file besides its bytes, the same on every machine: its mode (not the
# umask's), its time (the package's date, in UTC: a zip holds local times) and its place (sorted,
# not in the order of the disk). -X leaves out the owner and the precise times.
find "$stage" -type d -exec chmod 755 {} +
find "$stage" -type f -exec chmod 644 {} +
chmod 755 "$stage"/*.exe "$stage"/*.dll
find "$stage" -exec touch -h -d "@$date" {} +
package=build-windows/package/$zip_name
rm -f "$package"
(cd "$(dirname "$stage")" &&
   find "$(basename "$stage")" | LC_ALL=C sort | TZ=UTC zip -q -X -@ "$OLDPWD/$package")
sha256=$(sha256sum "$package" | cut -d' ' -f1)

# The check, once for each zip: its key is the zip's SHA-256 and that of what the check runs.
checked=build-windows/package/checked
check_key="$sha256 $(cat scripts/windows_check.sh scripts/wine_run.sh testing/wine_in_network_namespace.sh \
                      replay/replay_check.cmake replay/testdata/export.{json,out,err,signal} |
                    sha256sum | cut -d' ' -f1)"
if [[ -f $checked && $(<"$checked") == "$check_key" ]]; then
  echo "windows: this zip passed its check before"
else
  rm -f "$checked"
  bash scripts/windows_check.sh "$package" || {
    rm -f "$package"
    fail "the package failed its check: dist/ holds no zip"
  }
  echo "$check_key" >"$checked"
fi

mkdir -p dist
mv "$package" "$zip_file"
echo "$sha256  $zip_name" >"$zip_file.sha256"
echo "windows: $zip_file ($(du -h "$zip_file" | cut -f1)), TDLib $tdlib_version, dated by $dated_by ($(TZ=UTC date -d "@$date" '+%Y-%m-%d %H:%M:%S UTC')):"
unzip -l "$zip_file" | sed -n 's/^ *\([0-9]\+\) .*  \(signal-reader-windows-x64\/.*[^/]\)$/  \2 (\1 bytes)/p'
echo "windows: SHA-256 $sha256 (in $zip_file.sha256)"
