#!/usr/bin/env bash
# Builds another commit's bench targets in a folder of their own, for the benches that set the
# old build beside this one in the same run (replay_bench.sh, handler_compare.sh,
# replay_export.sh, offline_start_memory.sh).
#   bench/old_build.sh COMMIT DIR        (for example: bench/old_build.sh main build-main)
# DIR/src holds the commit's files, DIR/build its build; the last line printed is the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
if (($# != 2)); then
  echo "usage: bench/old_build.sh COMMIT DIR" >&2
  exit 2
fi
commit=$(git rev-parse --verify "$1^{commit}")
mkdir -p "$2"
dir=$(cd "$2" && pwd)
if [[ $(cat "$dir/commit" 2>/dev/null) != "$commit" ]]; then
  rm -rf "$dir/src"
  mkdir -p "$dir/src"
  git archive "$commit" | tar -x -C "$dir/src"
  ln -s "$PWD/node_modules" "$dir/src/node_modules"  # TDLib, which the configuration looks for
  echo "$commit" > "$dir/commit"
fi
cmake -S "$dir/src" -B "$dir/build" -G Ninja >/dev/null
targets=(signal-replay handler_bench signal-reader)
cmake --build "$dir/build" --target "${targets[@]}" >&2
echo "$dir/build"
