#!/usr/bin/env bash
# Builds the reader and runs it in the folder given by SIGNAL_READER_DIR (default: this
# checkout), where it keeps account.txt, its Telegram session and the signal file. With --build
# it only builds the three programs (build/signal-reader, build/signal-chats, build/signal-replay),
# for the first steps before the reader runs.
#   bash scripts/reader.sh [--build]
# The reader takes its settings from the environment, then signal-reader.env in that folder:
# CHANNELS ("id=name;id=name", several channels) or CHANNEL_ID and CHANNEL_NAME (one) choose the
# watched channels, as TELEGRAM_API_ID and the rest; set here, they reach the reader as they are.
set -euo pipefail
only_build=false
case ${1:-} in
  "") ;;
  --build) only_build=true ;;
  *) echo "usage: bash scripts/reader.sh [--build]" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
top=$PWD
folder=${SIGNAL_READER_DIR:-$top}
bash scripts/bootstrap.sh

# A build folder from before kept the channels itself; the reader no longer takes them from the
# build, so it would watch the built-in channel instead. Until they are set where it reads them,
# say so and stop, rather than watch the wrong channel. The file is read as the reader reads it:
# a byte-order mark and CR LF allowed, an empty value ('' too) unset.
kept=$(sed -n 's/^\(CHANNELS\|CHANNEL_ID\|CHANNEL_NAME\):[A-Z]*=\(..*\)$/\1=\2/p' build/CMakeCache.txt 2>/dev/null || true)
if [[ -n $kept && -z ${CHANNELS:-}${CHANNEL_ID:-}${CHANNEL_NAME:-} ]] &&
   ! grep -Eqs $'^(\xEF\xBB\xBF)?[[:space:]]*(CHANNELS|CHANNEL_ID|CHANNEL_NAME)=([^\'[:space:]]|\'[^\'])' "$folder/signal-reader.env"; then
  echo "reader: the build folder keeps the channels of an earlier build, which the reader now reads from signal-reader.env" \
       "or the environment: put $(echo "$kept" | sed "s/=\(.*\)/='\1'/" | paste -sd ' ') into $folder/signal-reader.env," \
       "then run this again" >&2
  exit 1
fi
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target signal-reader signal-chats signal-replay
if $only_build; then
  echo "reader: built $top/build/signal-reader, signal-chats and signal-replay; run them in $folder"
  exit 0
fi
cd "$folder"
exec "$top/build/signal-reader"
