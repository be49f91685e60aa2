#!/usr/bin/env bash
# The live path measured from outside (Linux only): signal-reader and a minimal client
# (live_process_minimal: the receive loop and the signal file's write, nothing else), each in a
# process of its own, run on the bench's stand-in TDLib (libstand_in_tdjson.so, whose comment says
# why its figures are sound) instead of the real one: a link of the name that the programs need,
# in a folder that the loader searches first (LD_LIBRARY_PATH; the programs carry a RUNPATH, which
# it overrides). The stand-in plays a session with a login and the build's first watched channel,
# then hands out POSTS posts PAUSE_MS apart and notes for each the time from its hand-out to the
# close of the signal file. The programs take turns RUNS times, each run in a fresh folder on
# tmpfs (the reader with made-up credentials and an account.txt, stopped with SIGTERM at the end);
# printed are the median and the 99th percentile of each program and what the reader adds.
#   bench/live_process_bench.sh [BUILD_DIR] [POSTS] [PAUSE_MS] [RUNS] [OLD_BUILD]   (build, 200, 50, 5)
# OLD_BUILD, a build folder of another commit (bench/old_build.sh makes one), adds its
# signal-reader to the turns, on this build's stand-in. LIVE_BENCH_TMPFS names the folder to work
# in (default /dev/shm). Every run proves that the process started ran on the stand-in: the
# stand-in's own line, written when it is loaded, names that process, and the process's memory
# map holds no other libtdjson. A run in which a post does not reach the signal file ends the
# bench with one line saying so and status 1. Each program's CPU time over its run is printed
# beside (the stand-in reads the process's CPU clock at the first post's hand-out and at the end).
# LIVE_BENCH_NOTIFY=KINDS adds this build's reader once more to the turns, notifying: with
# NOTIFY_CHAT=saved NOTIFY_ABOUT=KINDS (commands: a reminder in Saved Messages for each command
# written), answered by the stand-in as TDLib answers; the others run with both unset. Every run
# then goes on LIVE_BENCH_TAIL_MS (default 4000) after the last post, so that the notifications
# that wait for their pace go out within its CPU window, and the bench prints what notifying adds
# to a post's time and to the CPU, round by round and as medians and ratios, with what was sent.
# A notifying run that sends nothing ends the bench with its line and status 1.
source "$(dirname "$0")/bench_lib.sh" live_process_bench
[[ $(uname -s) == Linux ]] ||
  skip "Linux only: the stand-in TDLib sees the signal file's close through inotify, and the programs must find libtdjson through a run path"
build=${1:-build} posts=${2:-200} pause=${3:-50} runs=${4:-5} old=${5:-}
notify=${LIVE_BENCH_NOTIFY:-} tail=0
[[ -z $notify ]] || tail=${LIVE_BENCH_TAIL_MS:-4000}
folder BUILD_DIR "$build"
whole_number POSTS "$posts"
whole_number PAUSE_MS "$pause" 0
whole_number RUNS "$runs"
whole_number LIVE_BENCH_TAIL_MS "$tail" 0
[[ -z $old ]] || folder OLD_BUILD "$old"
build=$(realpath "$build")
[[ -z $old ]] || old=$(realpath "$old")
# A build folder gets its programs brought up to date first.
[[ ! -f $build/CMakeCache.txt ]] || cmake --build "$build" --target signal-reader live_process_minimal stand_in_tdjson >/dev/null
[[ -z $old || ! -f $old/CMakeCache.txt ]] || cmake --build "$old" --target signal-reader >/dev/null
[[ -f $build/libstand_in_tdjson.so ]] || fail "$build/libstand_in_tdjson.so is missing: build it first (the target stand_in_tdjson)"
stand_in=$(realpath "$build/libstand_in_tdjson.so")
needs readelf

tmpfs=${LIVE_BENCH_TMPFS:-/dev/shm}
folder LIVE_BENCH_TMPFS "$tmpfs"
work=$(mktemp -d "$tmpfs/live_process_bench.XXXXXX")
bench_at_exit 'rm -rf "$work"'
# A program still running when the bench ends (a failure) is stopped: only the one it started.
pid=
bench_at_exit '[[ -z $pid ]] || { kill -KILL "$pid"; wait "$pid"; } 2>/dev/null'
# A pause without a process of its own: a read that nothing ever answers.
mkfifo "$work/nap"
exec {nap}<>"$work/nap"
nap() { read -r -t "$1" -u "$nap" _ || true; }

programs=(reader minimal) label_reader="signal-reader" label_minimal="minimal client"
declare -A program=([reader]=$build/signal-reader [minimal]=$build/live_process_minimal)
if [[ -n $notify ]]; then
  programs+=(notifying) label_notifying="reader, notifying"
  program[notifying]=$build/signal-reader
fi
if [[ -n $old ]]; then
  programs+=(old) label_old="old signal-reader"
  program[old]=$old/signal-reader
fi
for key in "${programs[@]}"; do
  [[ -x ${program[$key]} ]] || fail "${program[$key]} is missing: build it first"
done

# The stand-in under every name of libtdjson that the programs need.
mkdir "$work/tdlib"
for key in "${programs[@]}"; do
  # (a program that is no ELF file, a script, names none)
  { readelf -d "${program[$key]}" 2>/dev/null || true; } | sed -n 's/.*(NEEDED).*\[\(libtdjson[^]]*\)\].*/\1/p'
done | sort -u | while read -r needed; do ln -sf "$stand_in" "$work/tdlib/$needed"; done
[[ -n $(ls "$work/tdlib") ]] || fail "none of the programs needs a libtdjson (readelf -d names none): they cannot run on the stand-in"

# One run of program KEY, the ROUND-th, in $work/KEY.ROUND: its figures (microseconds from a post's
# hand-out to the signal file's close, one a line) into $work/figures.KEY.ROUND, its CPU time over
# the run ("CPU_MS WALL_MS") into $work/cpu.KEY.ROUND, and for the notifying reader what it sent
# ("MESSAGES TOLD MERGED LISTED NOT_KEPT AHEAD_LEAST AHEAD_MOST", TOLD the notifications they
# carry, MERGED those gathered into a message after its first, LISTED those of them whose text it
# holds (the rest only counted, for its size), NOT_KEPT those of them the outbox did not even keep,
# and how many seconds ahead the messages were scheduled, "-" when none was) into
# $work/sent.KEY.ROUND.
run_one() {
  local key=$1 round=$2 label_var=label_$1
  local name=${!label_var} dir=$work/$key.$round
  # Only the notifying reader notifies, whatever the caller's environment says.
  local notifying=(-u NOTIFY_CHAT -u NOTIFY_ABOUT)
  [[ $key != notifying ]] || notifying=(NOTIFY_CHAT=saved NOTIFY_ABOUT="$notify")
  mkdir -p "$dir/run"
  echo "+15555550123" >"$dir/run/account.txt"  # the reader's account; the minimal client reads nothing
  (
    cd "$dir/run"
    exec env -u TELEGRAM_PROXY -u SIGNAL_FILES_DIR -u NOTIFY_SOCKET "${notifying[@]}" TELEGRAM_API_ID=94575 \
      TELEGRAM_API_HASH=0123456789abcdef0123456789abcdef LD_LIBRARY_PATH="$work/tdlib" STAND_IN_TDJSON_RECORD="$dir/record" \
      STAND_IN_TDJSON_POSTS="$posts" STAND_IN_TDJSON_PAUSE_MS="$pause" STAND_IN_TDJSON_TAIL_MS="$tail" \
      "${program[$key]}" </dev/null >"$dir/out" 2>"$dir/err"
  ) &
  pid=$!
  # The stand-in's line of its own comes at once, or the program runs on another TDLib (or none).
  local limit=$((10 + (posts * (pause + 2000) + tail) / 1000))
  bench_finish_stand_in_run "$name" "$dir" "$stand_in" "$limit"
  awk '$1 == "post" && $4 != 0 { printf "%.3f\n", ($4 - $3) / 1000 }' "$dir/record" >"$work/figures.$key.$round"
  local reached
  reached=$(wc -l <"$work/figures.$key.$round")
  if ((reached == 0)); then
    fail "none of the $posts posts handed to $name reached its signal file within 2 s (run $round); nothing was measured"
  elif ((reached < posts)); then
    fail "$((posts - reached)) of the $posts posts handed to $name did not reach its signal file within 2 s (run $round)"
  fi
  awk '$1 == "cpu" { printf "%.3f %.3f\n", $3 / 1e6, $2 / 1e6 }' "$dir/record" >"$work/cpu.$key.$round"
  [[ -s $work/cpu.$key.$round ]] || fail "the stand-in in $name noted no CPU time (no line \"cpu\" in its record): is it of an older build?"
  if [[ $key == notifying ]]; then
    # A message carries its first notification, then "and N more:" with as many of their texts as
    # fit, each beginning "signal-reader: ", and "(K more came meanwhile and were not kept)": the
    # outbox's own words. (Its cut of a long message at its size can leave that line's start only.)
    awk '$1 == "notification" { sent++; told++; text = $0; listed += gsub(/signal-reader: /, "", text) - 1
           if ($4 != "-") { if (least == "" || $4 < least) least = $4; if (most == "" || $4 > most) most = $4 }
           if (match($0, /and [0-9]+ more:/)) { n = substr($0, RSTART + 4, RLENGTH - 10); told += n; merged += n }
           if (match($0, /\([0-9]+ more came/)) kept += substr($0, RSTART + 1, RLENGTH - 11) }
         END { printf "%d %d %d %d %d %s %s\n", sent, told, merged, listed, kept, least == "" ? "-" : least, most == "" ? "-" : most }' \
      "$dir/record" >"$work/sent.$key.$round"
    local sent
    read -r sent _ <"$work/sent.$key.$round"
    ((sent > 0)) || fail "$name (NOTIFY_CHAT=saved NOTIFY_ABOUT=$notify) sent no notification in run $round$(
      [[ ! -s $dir/err ]] || echo "; it said: $(tail -n 1 "$dir/err")")"
  fi
  [[ ! -s $dir/err ]] || echo "  (run $round: $name said on stderr: $(head -n 1 "$dir/err"))"
  if ((round == 1)); then echo "  $name ran on the stand-in: $stand_in_loaded"; fi
}

echo "the live path from outside: $posts posts a run, $pause ms apart, $runs runs of each program taking turns, on $tmpfs$(
  [[ -z $notify ]] || echo "; the reader also notifying (NOTIFY_CHAT=saved NOTIFY_ABOUT=$notify), every run going on $tail ms after its last post")"
# Every other round the other way round, so that no program always follows the same one.
for ((round = 1; round <= runs; round++)); do
  order=()
  for key in "${programs[@]}"; do
    if ((round % 2)); then order+=("$key"); else order=("$key" "${order[@]}"); fi
  done
  for key in "${order[@]}"; do run_one "$key" "$round"; done
done

# Median and 99th percentile as live_path_bench takes them: the sorted list's middle, and the
# value 99 % of the way up.
figures() { sort -g | awk '{ v[NR - 1] = $1 } END { p = int(NR * 99 / 100); if (p > NR - 1) p = NR - 1; printf "%d %.1f %.1f\n", NR, v[int(NR / 2)], v[p] }'; }
declare -A count median p99 cpu share
for key in "${programs[@]}"; do
  read -r count[$key] median[$key] p99[$key] < <(cat "$work/figures.$key".* | figures)
  cpu[$key]=$(cat "$work/cpu.$key".* | cut -d' ' -f1 | median_of_lines)
  share[$key]=$(cat "$work/cpu.$key".* | awk '{ print $1 / $2 }' | median_of_lines)
  label_var=label_$key
  printf '  %-18s %6d posts: median %8.1f us  p99 %8.1f us  CPU %8.1f ms a run (%.4f of a core)\n' "${!label_var}" "${count[$key]}" \
    "${median[$key]}" "${p99[$key]}" "${cpu[$key]}" "${share[$key]}"
done
# Each run's median beside the minimal client's of the same round, whose difference a slow spell
# of the machine moves less than it moves the medians.
for key in "${programs[@]}"; do
  [[ $key == reader || $key == old ]] || continue
  each=$(for ((round = 1; round <= runs; round++)); do
    awk -v a="$(figures <"$work/figures.$key.$round" | cut -d' ' -f2)" -v b="$(figures <"$work/figures.minimal.$round" | cut -d' ' -f2)" 'BEGIN { print a - b }'
  done | median_of_lines)
  label=$([[ $key == reader ]] && echo "added by the reader" || echo "added by the old one")
  awk -v l="$label" -v m="$(awk -v a="${median[$key]}" -v b="${median[minimal]}" 'BEGIN { print a - b }')" \
      -v p="$(awk -v a="${p99[$key]}" -v b="${p99[minimal]}" 'BEGIN { print a - b }')" -v e="$each" 'BEGIN {
    printf "  %-25s median %8.1f us  p99 %8.1f us  (median of the runs'"'"' differences %.1f us)\n", l, m, p, e }'
done
[[ -n $notify ]] || exit 0

# The notifying reader against the same reader not notifying: round by round (the two ran next to
# each other), then the medians over all runs, the ratios and the median of the rounds'
# differences, which a slow spell of the machine moves less.
run_median() { figures <"$work/figures.$1.$2" | cut -d' ' -f2; }
run_cpu() { cut -d' ' -f1 "$work/cpu.$1.$2"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print "-"; else printf "%.3f", a / b }'; }
for ((round = 1; round <= runs; round++)); do
  read -r sent told merged listed kept _ <"$work/sent.notifying.$round"
  awk -v r="$round" -v a="$(run_median notifying "$round")" -v b="$(run_median reader "$round")" -v c="$(run_cpu notifying "$round")" \
      -v d="$(run_cpu reader "$round")" -v s="$sent" -v t="$told" -v m="$merged" -v l="$listed" -v k="$kept" 'BEGIN {
    printf "  round %d: median %7.1f us notifying, %7.1f us not (%+7.1f us); CPU %7.1f ms against %7.1f ms (%+6.1f ms); %d sent, telling %d (%d merged: %d listed, %d not kept)\n",
      r, a, b, a - b, c, d, c - d, s, t, m, l, k }'
done
median_difference=$(for ((round = 1; round <= runs; round++)); do
  awk -v a="$(run_median notifying "$round")" -v b="$(run_median reader "$round")" 'BEGIN { print a - b }'
done | median_of_lines)
cpu_difference=$(for ((round = 1; round <= runs; round++)); do
  awk -v a="$(run_cpu notifying "$round")" -v b="$(run_cpu reader "$round")" 'BEGIN { print a - b }'
done | median_of_lines)
awk -v m="$(awk -v a="${median[notifying]}" -v b="${median[reader]}" 'BEGIN { print a - b }')" -v r="$(ratio "${median[notifying]}" "${median[reader]}")" \
    -v p="$(awk -v a="${p99[notifying]}" -v b="${p99[reader]}" 'BEGIN { print a - b }')" -v e="$median_difference" 'BEGIN {
  printf "  added by notifications    median %8.1f us  p99 %8.1f us  (ratio of the medians %s; median of the rounds'"'"' differences %.1f us)\n", m, p, r, e }'
awk -v c="$(awk -v a="${cpu[notifying]}" -v b="${cpu[reader]}" 'BEGIN { print a - b }')" -v r="$(ratio "${cpu[notifying]}" "${cpu[reader]}")" \
    -v e="$cpu_difference" -v n="$posts" -v s="$(awk -v a="${share[notifying]}" -v b="${share[reader]}" 'BEGIN { print a - b }')" 'BEGIN {
  printf "  CPU added by notifications %7.1f ms a run (%.1f us a post, %+.4f of a core; ratio %s; median of the rounds'"'"' differences %.1f ms)\n", c, c * 1000 / n, s, r, e }'
cat "$work/sent.notifying".* | awk -v runs="$runs" -v posts="$posts" '{ sent += $1; told += $2; merged += $3; listed += $4; kept += $5
    if ($6 != "-") { if (least == "" || $6 < least) least = $6; if ($7 > most) most = $7 } }
  END { printf "  notifications a run: %.1f messages sent to Saved Messages for %d posts, telling %.1f commands; %.1f of them merged into a message after its first (%.1f listed in it, the rest only counted; %.1f not even kept); scheduled %s s ahead\n",
    sent / runs, posts, told / runs, merged / runs, listed / runs, kept / runs, least == "" ? "never" : least == most ? least : least " to " most }'
