#!/bin/sh
# Builds the fuzzers (clang, AddressSanitizer and UndefinedBehaviorSanitizer) in a build
# directory of their own and runs each for SECONDS (default 600), all at once. Every input
# under regressions/TARGET/ is replayed first; a run that finds a crash, a leak, undefined
# behaviour or a failed check leaves the input in the work directory and exits 1.
#
#   tests/fuzz/run.sh [SECONDS] [TARGET...]     targets: data_loader script ads_options wav
#
# Environment: FUZZ_BUILD (default build-fuzz), FUZZ_JOBS (build jobs, default 4).
set -eu
cd "$(dirname "$0")/../.."
root=$(pwd)
seconds=${1:-600}
[ $# -gt 0 ] && shift
targets=${*:-"data_loader script ads_options wav"}
build=${FUZZ_BUILD:-build-fuzz}
jobs=${FUZZ_JOBS:-4}
work="$build/fuzz-work"
mkdir -p "$build"

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTQ_FUZZ=ON \
  -DTQ_BUILD_TESTS=OFF -DTQ_BUILD_BENCH=OFF >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; exit 1; }
set --
for t in $targets; do set -- "$@" "fuzz_$t"; done
cmake --build "$build" -j "$jobs" --target "$@" >"$build/build.log" 2>&1 ||
  { tail -n 40 "$build/build.log"; exit 1; }

# Seeds: the committed ones, the shipped data files (behind the byte that picks the file)
# and the scenario scripts.
mkdir -p "$work/seeds/data_loader"
i=0
for f in map levels tanks game; do
  { printf '%s' "$i"; cat "data/$f.toml"; } >"$work/seeds/data_loader/shipped_$f"
  i=$((i + 1))
done
seeds_of() {
  case "$1" in
    data_loader) echo "$work/seeds/data_loader tests/fuzz/seeds/data_loader" ;;
    script) echo "tests/scenarios tests/fuzz/seeds/script" ;;
    *) echo "tests/fuzz/seeds/$1" ;;
  esac
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for t in $targets; do
  bin="$build/tests/fuzz/fuzz_$t"
  if [ -d "tests/fuzz/regressions/$t" ] && [ -n "$(ls "tests/fuzz/regressions/$t")" ]; then
    "$bin" "tests/fuzz/regressions/$t"/* >"$work/$t.regressions.log" 2>&1 ||
      { echo "fuzz_$t: a regression input fails again:"; tail -n 30 "$work/$t.regressions.log"; status=1; }
  fi
done
[ "$status" -eq 0 ] || exit 1

pids=""
for t in $targets; do
  mkdir -p "$work/corpus/$t" "$work/findings/$t"
  # shellcheck disable=SC2046
  "$build/tests/fuzz/fuzz_$t" "$work/corpus/$t" $(seeds_of "$t") \
    -dict="tests/fuzz/dict/$t.dict" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$work/findings/$t/" \
    >"$work/$t.log" 2>&1 &
  pids="$pids $!"
done
i=0
for pid in $pids; do
  i=$((i + 1))
  t=$(echo "$targets" | awk -v n="$i" '{print $n}')
  if wait "$pid"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t.log")
    echo "fuzz_$t: ${seconds} s, ${runs:-?} executions, no finding"
  else
    echo "fuzz_$t: a finding, see $work/$t.log and $root/$work/findings/$t/"
    tail -n 30 "$work/$t.log"
    status=1
  fi
done
exit "$status"
