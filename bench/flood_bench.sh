#!/usr/bin/env bash
# The reader under a busy account (Linux only): on the bench's stand-in TDLib
# (libstand_in_tdjson.so, as in bench/live_process_bench.sh) that also holds groups no slot watches
# and hands out their members' messages, FLOOD a second, interleaved with POSTS posts of the
# watched channel a pause apart (FLOOD_BENCH_PAUSE_MS, default 1000). For each run it takes the
# reader process's CPU time over the flood as a share of one core (the stand-in reads the process's
# own CPU clock at the flood's first hand-out and when the last post is done), and each post's
# time from its hand-out to the signal file's close. With OTHER_BUILD, that build's reader takes
# turns with this one's, on this build's stand-in, and the differences and ratios are printed.
#   bench/flood_bench.sh [BUILD_DIR] [POSTS] [FLOOD] [RUNS] [OTHER_BUILD]   (build, 60, 2000, 3)
# FLOOD_BENCH_GROUPS sets how many unwatched groups speak (default 200), LIVE_BENCH_TMPFS the
# folder to work in (default /dev/shm). Printed for each reader: the median over the runs of the
# CPU share (and its range), the median and 99th percentile of all its runs' posts, and how far
# behind their time the posts were handed out (the queue of chatter a slow reader leaves before
# a post, which the time from the hand-out does not hold, and the stand-in's own wake-up from its
# wait for the post's time, the same for both readers). The reader needs nothing of a build
# but signal-reader itself. A post that does not reach the signal file ends the bench with one
# line saying so and status 1.
source "$(dirname "$0")/bench_lib.sh" flood_bench
[[ $(uname -s) == Linux ]] ||
  skip "Linux only: the stand-in TDLib sees the signal file's close through inotify, and the programs must find libtdjson through a run path"
build=${1:-build} posts=${2:-60} flood=${3:-2000} runs=${4:-3} other=${5:-}
pause=${FLOOD_BENCH_PAUSE_MS:-1000} groups=${FLOOD_BENCH_GROUPS:-200}
folder BUILD_DIR "$build"
whole_number POSTS "$posts"
whole_number FLOOD "$flood" 0
whole_number RUNS "$runs"
[[ -z $other ]] || folder OTHER_BUILD "$other"
whole_number FLOOD_BENCH_PAUSE_MS "$pause" 0
whole_number FLOOD_BENCH_GROUPS "$groups"
build=$(realpath "$build")
[[ -z $other ]] || other=$(realpath "$other")
# A build folder gets its programs brought up to date first.
[[ ! -f $build/CMakeCache.txt ]] || cmake --build "$build" --target signal-reader stand_in_tdjson >/dev/null
[[ -z $other || ! -f $other/CMakeCache.txt ]] || cmake --build "$other" --target signal-reader >/dev/null
[[ -f $build/libstand_in_tdjson.so ]] || fail "$build/libstand_in_tdjson.so is missing: build it first (the target stand_in_tdjson)"
stand_in=$(realpath "$build/libstand_in_tdjson.so")
needs readelf

tmpfs=${LIVE_BENCH_TMPFS:-/dev/shm}
folder LIVE_BENCH_TMPFS "$tmpfs"
work=$(mktemp -d "$tmpfs/flood_bench.XXXXXX")
bench_at_exit 'rm -rf "$work"'
# A reader still running when the bench ends (a failure) is stopped: only the one it started.
pid=
bench_at_exit '[[ -z $pid ]] || { kill -KILL "$pid"; wait "$pid"; } 2>/dev/null'
mkfifo "$work/nap"
exec {nap}<>"$work/nap"
nap() { read -r -t "$1" -u "$nap" _ || true; }

readers=(this) label_this="this build"
declare -A program=([this]=$build/signal-reader)
if [[ -n $other ]]; then
  readers+=(other) label_other="other build"
  program[other]=$other/signal-reader
fi
for key in "${readers[@]}"; do
  [[ -x ${program[$key]} ]] || fail "${program[$key]} is missing: build it first"
done

mkdir "$work/tdlib"
for key in "${readers[@]}"; do
  { readelf -d "${program[$key]}" 2>/dev/null || true; } | sed -n 's/.*(NEEDED).*\[\(libtdjson[^]]*\)\].*/\1/p'
done | sort -u | while read -r needed; do ln -sf "$stand_in" "$work/tdlib/$needed"; done
[[ -n $(ls "$work/tdlib") ]] || fail "no reader needs a libtdjson (readelf -d names none): it cannot run on the stand-in"

# One run of reader KEY, the ROUND-th, in $work/KEY.ROUND. Into $work: figures.KEY.ROUND (each
# post's microseconds from hand-out to close), behind.KEY.ROUND (each post's microseconds from its
# time to its hand-out) and run.KEY.ROUND ("CPU_SHARE MAKING_SHARE SENT LATE LATEST_US").
run_one() {
  local key=$1 round=$2 label_var=label_$1
  local name=${!label_var} dir=$work/$key.$round
  mkdir -p "$dir/run"
  echo "+15555550123" >"$dir/run/account.txt"
  (
    cd "$dir/run"
    exec env -u TELEGRAM_PROXY -u SIGNAL_FILES_DIR -u NOTIFY_SOCKET -u NOTIFY_CHAT -u NOTIFY_ABOUT TELEGRAM_API_ID=94575 \
      TELEGRAM_API_HASH=0123456789abcdef0123456789abcdef LD_LIBRARY_PATH="$work/tdlib" STAND_IN_TDJSON_RECORD="$dir/record" \
      STAND_IN_TDJSON_POSTS="$posts" STAND_IN_TDJSON_PAUSE_MS="$pause" STAND_IN_TDJSON_FLOOD="$flood" \
      STAND_IN_TDJSON_GROUPS="$groups" "${program[$key]}" </dev/null >"$dir/out" 2>"$dir/err"
  ) &
  pid=$!
  local limit=$((10 + posts * (pause + 2000) / 1000))
  bench_finish_stand_in_run "$name" "$dir" "$stand_in" "$limit"
  awk '$1 == "post" && $4 != 0 { printf "%.3f\n", ($4 - $3) / 1000 }' "$dir/record" >"$work/figures.$key.$round"
  awk '$1 == "post" && $4 != 0 { printf "%.3f\n", ($3 - $5) / 1000 }' "$dir/record" >"$work/behind.$key.$round"
  local reached
  reached=$(wc -l <"$work/figures.$key.$round")
  if ((reached == 0)); then
    fail "none of the $posts posts handed to $name reached its signal file within 2 s (run $round); nothing was measured"
  elif ((reached < posts)); then
    fail "$((posts - reached)) of the $posts posts handed to $name did not reach its signal file within 2 s (run $round)"
  fi
  awk '$1 == "flood" { sent = $4; late = $5; latest = $6; making = $7 } $1 == "cpu" { wall = $2; cpu = $3 }
       END { if (wall > 0) printf "%.4f %.4f %d %d %.0f\n", cpu / wall, making / wall, sent, late, latest / 1000 }' \
    "$dir/record" >"$work/run.$key.$round"
  [[ -s $work/run.$key.$round ]] || fail "the stand-in in $name noted no flood (no line \"cpu\" in its record): is it of an older build?"
  [[ ! -s $dir/err ]] || echo "  (run $round: $name said on stderr: $(head -n 1 "$dir/err"))"
  if ((round == 1)); then echo "  $name (${program[$key]}) ran on the stand-in: $stand_in_loaded"; fi
  local share making sent late latest
  read -r share making sent late latest <"$work/run.$key.$round"
  printf '  run %d %-11s CPU %.3f of a core  median %7.1f us  p99 %7.1f us  (%d chatter messages, %d late, the latest %d us behind)\n' \
    "$round" "$name" "$share" "$(figures <"$work/figures.$key.$round" | cut -d' ' -f2)" \
    "$(figures <"$work/figures.$key.$round" | cut -d' ' -f3)" "$sent" "$late" "$latest"
}

# Median and 99th percentile as live_process_bench.sh takes them: the sorted list's middle, and
# the value 99 % of the way up.
figures() { sort -g | awk '{ v[NR - 1] = $1 } END { p = int(NR * 99 / 100); if (p > NR - 1) p = NR - 1; printf "%d %.1f %.1f\n", NR, v[int(NR / 2)], v[p] }'; }

echo "the reader under a flood: $posts posts a run, $pause ms apart, among $flood chatter messages a second from $groups unwatched" \
  "groups; $runs runs$([[ -z $other ]] || echo " of each reader taking turns"), on $tmpfs"
for ((round = 1; round <= runs; round++)); do
  order=("${readers[@]}")
  ((round % 2)) || order=(${other:+other} this)
  for key in "${order[@]}"; do run_one "$key" "$round"; done
done

declare -A share median p99 behind_median behind_p99
for key in "${readers[@]}"; do
  label_var=label_$key
  share[$key]=$(cat "$work/run.$key".* | cut -d' ' -f1 | median_of_lines)
  low=$(cat "$work/run.$key".* | cut -d' ' -f1 | sort -g | head -n 1)
  high=$(cat "$work/run.$key".* | cut -d' ' -f1 | sort -g | tail -n 1)
  read -r count median[$key] p99[$key] < <(cat "$work/figures.$key".* | figures)
  read -r _ behind_median[$key] behind_p99[$key] < <(cat "$work/behind.$key".* | figures)
  printf '  %-11s CPU %.3f of a core (%.1f %%; runs %.3f to %.3f)  %d posts: median %7.1f us  p99 %7.1f us  (handed out behind their time: median %.1f us, p99 %.1f us)\n' \
    "${!label_var}" "${share[$key]}" "$(awk -v s="${share[$key]}" 'BEGIN { print s * 100 }')" "$low" "$high" "$count" \
    "${median[$key]}" "${p99[$key]}" "${behind_median[$key]}" "${behind_p99[$key]}"
done
making=$(cat "$work/run".*.* | cut -d' ' -f2 | median_of_lines)
printf '  (the stand-in'"'"'s own making of the chatter: %.3f of a core, in every run alike)\n' "$making"
[[ -n $other ]] || exit 0

# This build against the other: the differences (this - other) and the ratios (this / other), and
# the median of the rounds' differences, which a slow spell of the machine moves less.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print "-"; else printf "%.2f", a / b }'; }
round_differences() {
  local column=$1 round
  for ((round = 1; round <= runs; round++)); do
    case $column in
      share) awk -v a="$(cut -d' ' -f1 "$work/run.this.$round")" -v b="$(cut -d' ' -f1 "$work/run.other.$round")" 'BEGIN { print a - b }' ;;
      median) awk -v a="$(figures <"$work/figures.this.$round" | cut -d' ' -f2)" \
        -v b="$(figures <"$work/figures.other.$round" | cut -d' ' -f2)" 'BEGIN { print a - b }' ;;
    esac
  done | median_of_lines
}
printf '  this - other CPU %+.3f of a core (%+.1f %%; ratio %s; median of the rounds'"'"' differences %+.3f)\n' \
  "$(awk -v a="${share[this]}" -v b="${share[other]}" 'BEGIN { print a - b }')" \
  "$(awk -v a="${share[this]}" -v b="${share[other]}" 'BEGIN { print (a - b) * 100 }')" "$(ratio "${share[this]}" "${share[other]}")" \
  "$(round_differences share)"
printf '  this - other median %+.1f us (ratio %s; median of the rounds'"'"' differences %+.1f us)  p99 %+.1f us (ratio %s)\n' \
  "$(awk -v a="${median[this]}" -v b="${median[other]}" 'BEGIN { print a - b }')" "$(ratio "${median[this]}" "${median[other]}")" \
  "$(round_differences median)" "$(awk -v a="${p99[this]}" -v b="${p99[other]}" 'BEGIN { print a - b }')" \
  "$(ratio "${p99[this]}" "${p99[other]}")"
