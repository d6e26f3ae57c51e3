#!/usr/bin/env bash
# tools/play_levels.sh's frame-time sweep and its --data directory, on level 1 (won in
# under a minute of game time at every frame time).
#   tests/play_levels_test.sh SOURCE_DIR TANQUETA
set -u
src=$1
bin=$2
tool="$src/tools/play_levels.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/tq_play_levels_test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# Two frame times: a line after each, the count of wins, exit 0.
out=$("$tool" --bin "$bin" --jobs 2 --frame-times default,0.02 1 2>&1)
rc=$?
echo "$out"
[ $rc -eq 0 ] || fail "sweep of a won level exits $rc, not 0"
grep -q '^dt default  level  1  won ' <<<"$out" || fail "no line for the default frame time"
grep -q '^dt 0.02     level  1  won ' <<<"$out" || fail "no line for the frame time 0.02"
grep -q '^level  1  won at 2 of 2 frame times$' <<<"$out" || fail "level 1 not counted as won at both"
grep -q '^won 2 of 2 matches (1 levels at 2 frame times)$' <<<"$out" || fail "no total line"

# Level 1 asking for two captures in a copy of the data: the match plays the copy.
cp -r "$src/data" "$work/two"
python3 - "$work/two/levels.toml" <<'PY'
import re, sys
p = sys.argv[1]
s = open(p).read()
first = s.index("[[level]]")
second = s.index("[[level]]", first + 1)
block = re.sub(r"^capturas = \d+$", "capturas = 2", s[first:second], count=1, flags=re.M)
open(p, "w").write(s[:first] + block + s[second:])
PY
out=$("$tool" --bin "$bin" --data "$work/two" 1 2>&1)
echo "$out"
grep -Eq '^level  1  (won|lost) .* captures 2-' <<<"$out" || fail "--data: level 1 did not play to two captures"

# A data directory the game refuses: no result, with the game's reason, exit 1.
mkdir "$work/broken"
cp "$src/data/levels.toml" "$work/broken/"
out=$("$tool" --bin "$bin" --data "$work/broken" 1 2>&1)
rc=$?
echo "$out"
[ $rc -eq 1 ] || fail "a refused data directory exits $rc, not 1"
grep -q '^level  1  no result  (.*map.toml' <<<"$out" || fail "no reason given for the missing map"

# Bad lists are refused before anything is played.
"$tool" --bin "$bin" --frame-times 0.02,fast 1 >/dev/null 2>&1
[ $? -eq 2 ] || fail "a frame time that is not a number is not refused"
"$tool" --bin "$bin" --data "$work/none" 1 >/dev/null 2>&1
[ $? -eq 2 ] || fail "a --data directory that does not exist is not refused"
exit $failed
