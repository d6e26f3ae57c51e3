#!/bin/sh
# Plays robot-only matches headless (the player's tank driven by the robots' own navigation,
# the match kept going) and prints, per level and in all, how long robots stood pinned
# (moved under 1.5 units in 10 s while in play), lay overturned (tilted over 50 degrees),
# and how many fell into a hole or off the map.
#
#   tools/robot_matches.sh [BUILD_DIR] [SECONDS] [LEVEL...]     (defaults: build 180 1 8 14 20 30)
#
# With ROBOTS_MAX_PINNED and ROBOTS_MAX_OVERTURNED set (percent), it fails when the figures in
# all pass them or a tank fell off the map (the test suite's guard).
set -eu
build=${1:-build}
seconds=${2:-180}
[ $# -gt 2 ] && shift 2 || set --
levels=${*:-1 8 14 20 30}
sampler=$build/tools/match_sampler
[ -x "$sampler" ] || { echo "robot_matches: no $sampler (build first: make build)" >&2; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
for level in $levels; do
  line=$("$sampler" --robots-only --sample-seconds "$seconds" --headless --level "$level" \
    --data-dir "$dir/$level" | grep '^sample: [0-9]')
  echo "level $level: ${line#sample: }"
done | tee "$dir/lines"
awk '
  { for (i = 1; i <= NF; ++i) {
      if ($i == "pinned") { p += substr($(i+2), 2); pc += $(i+4) + 0 }
      if ($i == "overturned") { o += substr($(i+2), 2); oc += $(i+4) + 0 }
      if ($i == "holes") h += $(i+1) + 0
      if ($i == "map") m += $(i+1) + 0
  } }
  END { pp = pc ? 100 * p / pc : 0; op = oc ? 100 * o / oc : 0
        printf "all: pinned %.1f%% (%d of %d), overturned %.1f%% (%d of %d), falls into holes %d, falls off the map %d\n",
        pp, p, pc, op, o, oc, h, m
        if (max_pinned != "" && (pp > max_pinned + 0 || op > max_overturned + 0 || m > 0)) {
          printf "robot_matches: over the limits (pinned %s%%, overturned %s%%, no falls off the map)\n",
                 max_pinned, max_overturned
          exit 1
        } }' max_pinned="${ROBOTS_MAX_PINNED:-}" max_overturned="${ROBOTS_MAX_OVERTURNED:-}" "$dir/lines"
