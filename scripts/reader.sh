#!/usr/bin/env bash
# Builds the reader and runs it in the folder given by SIGNAL_READER_DIR (default: this
# checkout), where it keeps account.txt, its Telegram session and the signal file.
# CHANNELS ("id=name;id=name", several channels) or CHANNEL_ID and CHANNEL_NAME (one), when set,
# choose the watched channels; they are kept in the build folder for later builds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
channel=()
[[ -n ${CHANNELS:-} ]] && channel+=("-DCHANNELS=$CHANNELS")
[[ -n ${CHANNEL_ID:-} ]] && channel+=("-DCHANNEL_ID=$CHANNEL_ID")
[[ -n ${CHANNEL_NAME:-} ]] && channel+=("-DCHANNEL_NAME=$CHANNEL_NAME")
cmake -S . -B build -G Ninja "${channel[@]}" >/dev/null
cmake --build build --target signal-reader signal-chats signal-replay
top=$PWD
cd "${SIGNAL_READER_DIR:-$top}"
exec "$top/build/signal-reader"
