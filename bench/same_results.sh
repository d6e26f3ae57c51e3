#!/bin/sh
# Runs the seeded headless autoplay matches with two builds of the game and compares what they
# print and the state they dump, byte for byte: a change meant only to make the game faster must
# leave every one of them the same.
# usage: bench/same_results.sh BASELINE_BINARY NEW_BINARY [JOBS]
set -eu
base=$1
new=$2
jobs=${3:-4}
out=$(mktemp -d /tmp/same-results.XXXXXX)
cases=""
for level in 1 8 14 26 30; do
    for dt in default 0.011 0.016 0.02; do
        cases="$cases $level:$dt"
    done
done
run_one() {   # binary tag level dt
    dir=$(mktemp -d "$out/dd.XXXXXX")
    dtarg=""
    [ "$4" = default ] || dtarg="--dt $4"
    # shellcheck disable=SC2086
    "$1" --headless --autoplay --level "$3" --seed 7 $dtarg --data-dir "$dir" \
        --dump-state "$out/$2-$3-$4.json" >"$out/$2-$3-$4.out" 2>&1 || echo "exit $?" >>"$out/$2-$3-$4.out"
    rm -rf "$dir"
}
n=0
for c in $cases; do
    level=${c%%:*}
    dt=${c#*:}
    for side in base new; do
        bin=$base
        [ $side = new ] && bin=$new
        run_one "$bin" $side "$level" "$dt" &
        n=$((n + 1))
        if [ $((n % jobs)) -eq 0 ]; then wait; fi
    done
done
wait
fail=0
for c in $cases; do
    level=${c%%:*}
    dt=${c#*:}
    for kind in out json; do
        if ! cmp -s "$out/base-$level-$dt.$kind" "$out/new-$level-$dt.$kind"; then
            echo "DIFFERENT: level $level, dt $dt ($kind)"
            fail=1
        fi
    done
    hash=$(grep -o '"physics_state_hash": "[0-9a-f]*"' "$out/new-$level-$dt.json" | cut -d'"' -f4)
    echo "level $level dt $dt: $(tail -n 1 "$out/new-$level-$dt.out") hash $hash"
done
if [ $fail -eq 0 ]; then
    echo "same: all $(echo $cases | wc -w) matches print and dump the same"
    rm -rf "$out"
else
    echo "kept for a look: $out"
fi
exit $fail
