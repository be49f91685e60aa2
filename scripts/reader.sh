#!/usr/bin/env bash
# Builds the reader and runs it in the folder given by SIGNAL_READER_DIR (default: this
# checkout), where it keeps account.txt, its Telegram session and the signal file.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target signal-reader signal-replay
top=$PWD
cd "${SIGNAL_READER_DIR:-$top}"
exec "$top/build/signal-reader"
