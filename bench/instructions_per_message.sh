#!/usr/bin/env bash
# Instructions per message on the live path, counted by callgrind, which a busy machine leaves
# unchanged: client_instructions (bench/client_instructions.cc) runs posts, and posts each with
# a reply, through the real client and handler at COUNT and at twice COUNT; the difference over
# COUNT is a post's cost, and the replies' difference beside the posts' is a reply's.
#   bench/instructions_per_message.sh [COUNT] [OLD_BUILD]     (default: 500, none)
# BUILD_DIR names the build (default build). OLD_BUILD, a build folder of another commit with its
# own client_instructions, is counted the same way beside it.
source "$(dirname "$0")/bench_lib.sh" instructions_per_message
cd "$(dirname "$0")/.."
count=${1:-500}
whole_number COUNT "$count"
[[ -z ${2:-} ]] || folder OLD_BUILD "$2"
old=${2:+$(cd "$2" && pwd)}
folder BUILD_DIR "${BUILD_DIR:-build}"
build=$(cd "${BUILD_DIR:-build}" && pwd)
needs valgrind
cmake --build "$build" --target client_instructions >/dev/null
[[ -z $old || -x $old/client_instructions ]] || fail "OLD_BUILD $old has no client_instructions (build that target there first)"
work=$(mktemp -d /dev/shm/instructions_per_message.XXXXXX 2>/dev/null || mktemp -d)
bench_at_exit "rm -rf '$work'"

# instructions PROGRAM MODE N: the instructions that the whole run took.
instructions() {
  local out=$work/callgrind.out
  valgrind --tool=callgrind --callgrind-out-file="$out" "$1" "$2" "$3" "$work" >/dev/null 2>"$work/valgrind.log" ||
    fail "client_instructions $2 $3 failed under callgrind: $(grep -m1 client_instructions "$work/valgrind.log" || tail -n 1 "$work/valgrind.log")"
  local total
  total=$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$out")
  [[ -n $total ]] || fail "callgrind counted nothing for client_instructions $2 $3"
  rm -f "$out"
  echo "$total"
}

# per_message PROGRAM: prints "POST REPLY", instructions per post and per reply.
per_message() {
  local post_1 post_2 reply_1 reply_2
  post_1=$(instructions "$1" post "$count")
  post_2=$(instructions "$1" post $((2 * count)))
  reply_1=$(instructions "$1" reply "$count")
  reply_2=$(instructions "$1" reply $((2 * count)))
  local post=$(((post_2 - post_1) / count))
  local reply=$(((reply_2 - reply_1 - (post_2 - post_1)) / count))
  ((post > 0 && reply > 0)) || fail "the counts gave no cost per message (post $post, reply $reply)"
  echo "$post $reply"
}

read -r post reply < <(per_message "$build/client_instructions")
printf '%-10s %14s %14s\n' build "per post" "per reply"
printf '%-10s %14d %14d\n' this "$post" "$reply"
if [[ -n $old ]]; then
  read -r old_post old_reply < <(per_message "$old/client_instructions")
  printf '%-10s %14d %14d\n' old "$old_post" "$old_reply"
  awk -v a="$old_post" -v b="$post" -v c="$old_reply" -v d="$reply" \
      'BEGIN { printf "%-10s %14.2f %14.2f\n", "old / this", a / b, c / d }'
fi
