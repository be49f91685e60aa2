#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a fixed number of executions,
# starting from its seed corpus in fuzz/corpus/. Findings go to build-fuzz/findings/.
#   fuzz/run.sh                      short run of every target (CI)
#   fuzz/run.sh 6000000 2000000 2000000 [FAST_PATHS JSON_PATHS UPDATE_PATHS]
#                                    handler, json_lines and export executions, then those of
#                                    the shortcut targets (the ASCII text helpers against ICU, the
#                                    readers' simdjson way against nlohmann-json, the client's
#                                    quick way through a new message against a full parse); each
#                                    defaults to the first
set -euo pipefail
cd "$(dirname "$0")/.."
targets=(handler json_lines export fast_paths json_paths update_paths)
runs=("${1:-3000}" "${2:-${1:-3000}}" "${3:-${1:-3000}}" "${4:-${1:-3000}}" "${5:-${1:-3000}}" "${6:-${1:-3000}}")

cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DFUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz --target "${targets[@]/%/_fuzz}"

status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  work=build-fuzz/corpus/$t findings=build-fuzz/findings/$t
  mkdir -p "$work" "$findings"
  cp -n fuzz/corpus/"$t"/* "$work"/ 2>/dev/null || true
  log=build-fuzz/$t.log
  # -timeout: a message that takes a second is a hang; -rss_limit_mb keeps a leak from eating the machine.
  if "build-fuzz/${t}_fuzz" -runs="${runs[$i]}" -timeout=1 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$findings/" "$work" >"$log" 2>&1; then
    result=ok
  else
    result="FAILED (see $log and $findings)"
    status=1
  fi
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true)
  echo "$t: ${runs[$i]} executions: $result; ${done_line:-no DONE line}"
  grep -E '^stat::' "$log" | tr '\n' ' '; echo
done
# The whole corpus again, uninstrumented, for the time per message.
cmake --build build --target "${targets[@]/%/_fuzz}" >/dev/null
for t in "${targets[@]}"; do
  echo "$t corpus without instrumentation: $("build/${t}_fuzz" "build-fuzz/corpus/$t")"
done
exit $status
