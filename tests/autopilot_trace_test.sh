#!/bin/sh
# The autopilot's trace (TQ_AUTOPILOT_TRACE) only tells: a traced match must
# go as the same match untraced. Level 26 at this frame time is one the trace's
# own look at each hit once turned from a loss into a win.
#
#   tests/autopilot_trace_test.sh TANQUETA
set -eu
bin=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
play() {
  if [ "$1" = traced ]; then set -- "$1" env TQ_AUTOPILOT_TRACE=1; else set -- "$1" env -u TQ_AUTOPILOT_TRACE; fi
  name=$1
  shift
  "$@" "$bin" --headless --autoplay --level 26 --tank 4 --dt 0.01575 \
    --data-dir "$dir/data-$name" --dump-state "$dir/state-$name.json" >"$dir/log-$name" 2>&1
  grep -m1 'autopilot: result: ' "$dir/log-$name" | sed 's/.*autopilot: result: //'
}
plain=$(play plain)
traced=$(play traced)
hits=$(grep -c 'autopilot: trace: hit at' "$dir/log-traced" || true)
echo "untraced: $plain"
echo "traced:   $traced ($hits hits traced)"
[ -n "$plain" ] || { echo "autopilot_trace: the untraced match gave no result" >&2; exit 1; }
[ "$hits" -gt 0 ] || { echo "autopilot_trace: the traced match traced no hit" >&2; exit 1; }
[ "$plain" = "$traced" ] || { echo "autopilot_trace: the trace changed the match" >&2; exit 1; }
# The whole final state, not only the result line.
cmp -s "$dir/state-plain.json" "$dir/state-traced.json" ||
  { echo "autopilot_trace: the trace changed the final state" >&2; exit 1; }
