#!/bin/sh
# Autoplay matches across all 30 levels under AddressSanitizer and
# UndefinedBehaviorSanitizer, in a build directory of their own, a few at a
# time: each match must end in a result with not a word from the sanitizers
# (leaks at exit included). Also runs the engine's exit without shutdown there.
# usage: tests/soak/sanitized_matches.sh [MATCHES (100)] [BUILD_DIR (build-asan)]
set -eu
cd "$(dirname "$0")/../.."
matches=${1:-100}
build=${2:-build-asan}
jobs=${JOBS:-4}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DTQ_SANITIZE=ON -DTQ_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
if ! cmake --build "$build" -j "$jobs" --target tanqueta exit_without_shutdown >"$build/soak-build.log" 2>&1; then
  grep -E -A5 "error" "$build/soak-build.log" | head -40
  echo "sanitized: the build in $build failed (its log: $build/soak-build.log)"
  exit 1
fi
export ASAN_OPTIONS=detect_leaks=1:exitcode=66 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
work=$(mktemp -d "${TMPDIR:-/tmp}/tq_sanitized.XXXXXX")
trap 'rm -rf "$work"' EXIT

if ! "$build/tests/exit_without_shutdown" "$work/exit" >"$work/exit.out" 2>&1; then
  cat "$work/exit.out"
  echo "sanitized: the exit without Engine::shutdown() failed"
  exit 1
fi

start=$(date +%s)
seq 1 "$matches" | xargs -P "$jobs" -I{} sh -c '
  i=$1; level=$(( (i - 1) % 30 + 1 ))
  "$0/app/tanqueta" --headless --autoplay --level $level --seed $i --data-dir "$2/m$i" >"$2/m$i.out" 2>&1
  echo $? >"$2/m$i.rc"' "$build" {} "$work"

failed=0; won=0; lost=0
i=1
while [ "$i" -le "$matches" ]; do
  level=$(( (i - 1) % 30 + 1 ))
  out="$work/m$i.out"
  if [ "$(cat "$work/m$i.rc")" != 0 ] || grep -q -E "runtime error|AddressSanitizer|LeakSanitizer" "$out" ||
     ! grep -q -E "level $level: (won|lost)" "$out"; then
    echo "sanitized: match $i (level $level, seed $i) failed:"
    grep -E -A20 "runtime error|ERROR: |SUMMARY" "$out" | head -40
    failed=$((failed + 1))
  elif grep -q "level $level: won" "$out"; then
    won=$((won + 1))
  else
    lost=$((lost + 1))
  fi
  i=$((i + 1))
done
echo "sanitized: $matches matches over levels 1-$(( matches < 30 ? matches : 30 )) in $(( $(date +%s) - start )) s under ASan+UBSan: $won won, $lost lost, $failed failed"
[ "$failed" -eq 0 ]
