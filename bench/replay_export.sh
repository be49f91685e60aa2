#!/usr/bin/env bash
# Measures signal-replay on a generated Telegram Desktop export: wall time and peak memory.
#   bench/replay_export.sh [BUILD_DIR] [MEGABYTES]     (defaults: build, 100)
# Works in /dev/shm so that the disk does not count; GNU time comes from scripts/bootstrap.sh --bench.
set -euo pipefail
bash "$(dirname "$0")/../scripts/bootstrap.sh" --bench
build=$(cd "${1:-build}" && pwd)
megabytes=${2:-100}
work=$(mktemp -d /dev/shm/replay_export.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/generate_export" result.json "$megabytes"
ls -l result.json
/usr/bin/time -v "$build/signal-replay" result.json >console.txt 2>replay.err || true
grep -E 'Elapsed \(wall clock\)|Maximum resident set size|Exit status' replay.err
sed -n '/^Replay of/,/failures/p' replay.err
