#!/usr/bin/env bash
# Installs what the Windows cross build needs on Debian 12, as root, and builds its libraries for
# Windows x64 from Debian's own sources into build-windows/deps/prefix:
#   ICU's common library (static, with ICU's stub data), simdjson (static), GoogleTest from
#   /usr/src/googletest, and nlohmann's headers from nlohmann-json3-dev.
# Safe to run again: it installs only what is missing, and builds each library once for its
# pinned source and the toolchain. Called by scripts/windows.sh; by hand: bash scripts/windows_deps.sh
set -euo pipefail
cd "$(dirname "$0")/.."
# The physical path, as CMake and the compiler see it (the toolchain maps it to ".").
root=$(pwd -P)
deps=$root/build-windows/deps
prefix=$deps/prefix
toolchain=$root/cmake/mingw-w64-x86_64.cmake

# Debian's source packages, each pinned by the SHA-256 of its .dsc, which holds the hashes of the
# rest. A security update replaces a version in the archive: the build then stops, naming both
# hashes, until the new source is looked at and pinned here.
declare -A pinned_dsc=(
  [icu]="icu_72.1-3+deb12u1.dsc 8fd50a21664422b2dd5df4e20175dce3396c89a3a85363db26dd4529bba62a92"
  [simdjson]="simdjson_3.0.1-1.dsc 83aae46d3ab6729f8dffe0755e3e780f5052120bc9dadf012898b6c2fb9b574b"
)

say() { echo "windows_deps: $*"; }
fail() { echo "windows_deps: $*" >&2; exit 1; }

# ---- packages, and the pinned TDLib (tdjson.dll among it) ----
bash scripts/bootstrap.sh --windows

mkdir -p "$deps"/{src,stamps,logs} "$prefix"

# What the libraries' bytes depend on besides their sources: the toolchain file (its flags) and the
# cross compiler's packages. A change builds them anew, so that a machine that built them before
# has the same libraries as a new one; scripts/windows.sh compares its build folder with it too.
toolchain_key="toolchain $(sha256sum <"$toolchain" | cut -d' ' -f1)
$(dpkg-query -W -f='${Package} ${Version}\n' gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix \
    binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev)"
[[ -f $deps/toolchain && $(<"$deps/toolchain") == "$toolchain_key" ]] || echo "$toolchain_key" >"$deps/toolchain"

# A dependency's stamp holds the key it was built for; a changed key builds it anew.
built() { [[ -f $deps/stamps/$1 && $(<"$deps/stamps/$1") == "$2" ]]; }
stamp() { echo "$2" >"$deps/stamps/$1"; }
# Runs a step with its output in logs/NAME.log, shown in part when it fails.
logged() {
  local name=$1 start=$SECONDS
  shift
  if ! "$@" >"$deps/logs/$name.log" 2>&1; then
    tail -n 30 "$deps/logs/$name.log" >&2
    fail "$name failed; the whole log: $deps/logs/$name.log"
  fi
  say "$name: $((SECONDS - start)) s"
}

# ---- Debian's source packages, through a deb-src list of this script's own ----
# The machine's own apt sources stay as they are: the list, its index and its downloads live
# under build-windows/deps/apt, for the suites and archives that the machine's sources name.
apt_dir=$deps/apt
apt_options=(-o "Dir::Etc::SourceParts=$apt_dir/sources" -o Dir::Etc::SourceList=/dev/null
             -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache")
apt_updated=false
update_source_index() {
  $apt_updated && return
  mkdir -p "$apt_dir"/{sources,lists/partial,cache/archives/partial}
  if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
    sed -e 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$apt_dir/sources/debian-src.sources"
  elif [[ -f /etc/apt/sources.list ]]; then
    sed -n 's/^deb \(.*debian.*\)/deb-src \1/p' /etc/apt/sources.list >"$apt_dir/sources/debian-src.list"
  else
    fail "no Debian archive in /etc/apt/sources.list.d/debian.sources or /etc/apt/sources.list"
  fi
  logged source-index apt-get "${apt_options[@]}" update
  apt_updated=true
}

# Fetches and unpacks the source package $1 into src/$1, checked against its pinned .dsc.
fetch_source() {
  local package=$1 pin_file pin_hash dsc actual
  read -r pin_file pin_hash <<<"${pinned_dsc[$package]}"
  if [[ -f $deps/src/$pin_file ]] && [[ $(sha256sum <"$deps/src/$pin_file" | cut -d' ' -f1) == "$pin_hash" ]] &&
     [[ -d $deps/src/$package ]]; then
    return
  fi
  update_source_index
  rm -rf "${deps:?}/src/$package" "$deps/src/${package}"_*
  (cd "$deps/src" && logged "source-$package" apt-get "${apt_options[@]}" source --download-only "$package")
  dsc=$(cd "$deps/src" && ls "${package}"_*.dsc 2>/dev/null | head -n 1)
  [[ -n $dsc ]] || fail "the archive gave no .dsc for $package"
  actual=$(sha256sum <"$deps/src/$dsc" | cut -d' ' -f1)
  if [[ $dsc != "$pin_file" ]]; then
    fail "$package: the archive's source is $dsc with SHA-256 $actual, but $pin_file with SHA-256 $pin_hash is pinned." \
         "A new version (a security update?) replaced it: look at its changes, then pin its .dsc in scripts/windows_deps.sh."
  elif [[ $actual != "$pin_hash" ]]; then
    fail "$package: the archive's $dsc has SHA-256 $actual, but SHA-256 $pin_hash is pinned for it in scripts/windows_deps.sh:" \
         "this is not the source that was pinned."
  fi
  # dpkg-source checks the tarballs against the .dsc's own hashes and applies Debian's patches.
  (cd "$deps/src" && logged "unpack-$package" dpkg-source --no-copy -x "$dsc" "$package")
}

cross_cmake=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DWINDOWS_DEPS_PREFIX="$prefix"
             -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix")
# Configures, builds (at a low priority: the machine's cores are shared) and installs one library;
# a build cut short goes on where it stopped.
cross_build() {
  local name=$1 source=$2
  shift 2
  cmake -S "$source" -B "$deps/build/$name" "${cross_cmake[@]}" "$@" &&
    nice -n 10 cmake --build "$deps/build/$name" -j2 &&
    cmake --install "$deps/build/$name"
}

# ICU's common library with the stub data.
key="${pinned_dsc[icu]} $toolchain_key"
if ! built icu "$key"; then
  fetch_source icu
  logged icu cross_build icu "$root/cmake/icu_common" -DICU_SOURCE="$deps/src/icu/source"
  stamp icu "$key"
fi

# simdjson, static, without its tools and tests.
key="${pinned_dsc[simdjson]} $toolchain_key"
if ! built simdjson "$key"; then
  fetch_source simdjson
  logged simdjson cross_build simdjson "$deps/src/simdjson" -DBUILD_SHARED_LIBS=OFF -DSIMDJSON_DEVELOPER_MODE=OFF
  stamp simdjson "$key"
fi

# GoogleTest and GoogleMock from Debian's googletest package, for the unit tests.
key="googletest $(dpkg-query -W -f='${Version}' googletest) $toolchain_key"
if ! built googletest "$key"; then
  logged googletest cross_build googletest /usr/src/googletest
  stamp googletest "$key"
fi

# nlohmann's JSON: headers only, with its CMake package.
key="nlohmann-json3-dev $(dpkg-query -W -f='${Version}' nlohmann-json3-dev)"
if ! built nlohmann_json "$key"; then
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  rm -rf "$prefix/include/nlohmann" "$prefix/share/cmake/nlohmann_json"
  cp -r /usr/include/nlohmann "$prefix/include/"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
  stamp nlohmann_json "$key"
fi

say "the libraries are in $prefix"
