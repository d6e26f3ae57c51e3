#!/usr/bin/env bash
# Plays levels headless with the player's tank on autopilot, each on a fresh data
# directory, and prints one line per level (won or lost, game time, captures for and
# against, kills, coins, the player's tank) and a summary line. Exit status: 0 when every
# level played was won, 1 when one was lost or gave no result, 2 on a bad command line.
#
#   tools/play_levels.sh [--bin PATH] [--seed N] [--dt S | --frame-times LIST] [--tank N|level]
#                        [--data DIR] [--jobs N] [LEVEL...]
#
# Levels: all 30 unless named. --tank N: the player takes tank N (0 to 4) in the garage
# first (unlocked by a rewarded video on the fresh data directory); --tank level: the tank
# each level's robots drive. Without it the player takes tank 4, the garage's strongest,
# which any player can have from the first run on through the rewarded video; --tank 0 is
# the first run's own tank.
# --dt S: the frame time of the headless run (a match plays the same way every time at one
# frame time; other frame times show how much of a result is luck). --jobs N: levels
# played side by side (default 1).
# --frame-times LIST: plays the levels once at each frame time of a comma-separated list
# ("default" for the game's own), prints each line after its frame time, then how many of
# the frame times each level was won at; it exits 0 only when every level won at every one.
# --data DIR: the levels, map and tanks are read from DIR instead of the shipped files (to
# try a change of a level's data before making it).
set -u

bin="build/app/tanqueta"
seed=""
dt=""
frame_times=""
data=""
jobs=1
tank="4"
levels=()
while [ $# -gt 0 ]; do
  case "$1" in
    --bin) bin="${2:-}"; shift 2 ;;
    --seed) seed="${2:-}"; shift 2 ;;
    --dt) dt="${2:-}"; shift 2 ;;
    --frame-times)
      frame_times="${2:-}"
      if ! [[ "$frame_times" =~ ^(default|[0-9]*\.?[0-9]+)(,(default|[0-9]*\.?[0-9]+))*$ ]]; then
        echo "play_levels: --frame-times takes a comma-separated list of frame times or 'default', got '$frame_times'" >&2
        exit 2
      fi
      shift 2 ;;
    --data)
      data="${2:-}"
      if [ ! -d "$data" ]; then echo "play_levels: --data takes a directory, got '$data'" >&2; exit 2; fi
      shift 2 ;;
    --jobs)
      jobs="${2:-}"
      if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
        echo "play_levels: --jobs takes a whole number of 1 or more, got '$jobs'" >&2
        exit 2
      fi
      shift 2 ;;
    --tank)
      tank="${2:-}"
      if ! [[ "$tank" =~ ^([0-4]|level)$ ]]; then
        echo "play_levels: --tank takes a tank number from 0 to 4 or 'level', got '$tank'" >&2
        exit 2
      fi
      shift 2 ;;
    -h|--help) sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "play_levels: unknown option $1" >&2; exit 2 ;;
    *)
      if ! [[ "$1" =~ ^[0-9]+$ ]]; then echo "play_levels: not a level number: $1" >&2; exit 2; fi
      levels+=("$1"); shift ;;
  esac
done
if [ ! -x "$bin" ]; then echo "play_levels: no program at $bin (build first)" >&2; exit 2; fi
if [ ${#levels[@]} -eq 0 ]; then levels=($(seq 1 30)); fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tq_levels.XXXXXX")
trap 'rm -rf "$work"' EXIT

# One level at the frame time $dt, its line into $work/line$n (a fresh data directory each).
play() {
  local n=$1
  rm -rf "$work/data$n"
  local args=(--headless --autoplay --level "$n" --data-dir "$work/data$n")
  [ -n "$seed" ] && args+=(--seed "$seed")
  [ -n "$dt" ] && args+=(--dt "$dt")
  [ -n "$tank" ] && args+=(--tank "$tank")
  [ -n "$data" ] && args+=(--data "$data")
  local out drives missed line
  out=$("$bin" "${args[@]}" 2>&1)
  # "level 24: the player drives tank 4 (Titan)" prints "tank 4 Titan"; a tank asked for and
  # not had follows after a '!': "tank 0 Cricket !4".
  drives=$(printf '%s\n' "$out" | sed -n 's/.*: the player drives //p' | head -n1 | tr -d '()')
  missed=$(printf '%s\n' "$out" | sed -n 's/.*: tank \([0-9]\) .* not had (.*/\1/p' | head -n1)
  [ -n "$missed" ] && drives="$drives !$missed"
  # "autopilot: result: won at 1:03, captures 1 to 0, kills 2, coins 300, ..."
  line=$(printf '%s\n' "$out" | grep -m1 'autopilot: result: ' | sed 's/.*autopilot: result: //')
  if [ -z "$line" ]; then
    # Why, when the game said: its last line (a data file it refused, a crash).
    local why
    why=$(printf '%s\n' "$out" | grep -v '^\s*$' | tail -n1)
    printf 'level %2d  no result%s%s\n' "$n" "${drives:+  $drives}" "${why:+  ($why)}" >"$work/line$n"
    return
  fi
  local result at captures kills coins deaths
  result=${line%% *}
  at=$(printf '%s' "$line" | sed -n 's/^[a-z]* at \([0-9:]*\).*/\1/p')
  captures=$(printf '%s' "$line" | sed -n 's/.*captures \([0-9]*\) to \([0-9]*\).*/\1-\2/p')
  kills=$(printf '%s' "$line" | sed -n 's/.*kills \([0-9]*\).*/\1/p')
  coins=$(printf '%s' "$line" | sed -n 's/.*coins \([0-9]*\).*/\1/p')
  deaths=$(printf '%s' "$line" | sed -n 's/.*deaths \([0-9]*\).*/\1/p')
  printf 'level %2d  %-4s  %5s  captures %-5s  kills %3s  coins %5s  deaths %-2s  %s\n' \
    "$n" "$result" "$at" "$captures" "$kills" "$coins" "$deaths" "$drives" >"$work/line$n"
}

# Every level once at the frame time $dt, side by side.
play_all() {
  local running=0 n
  for n in "${levels[@]}"; do
    play "$n" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
      wait -n
      running=$((running - 1))
    fi
  done
  wait
}

if [ -z "$frame_times" ]; then
  play_all
  won=0
  lost=()
  for n in "${levels[@]}"; do
    cat "$work/line$n"
    if grep -q "^level *$n  won " "$work/line$n"; then won=$((won + 1)); else lost+=("$n"); fi
  done
  if [ ${#lost[@]} -eq 0 ]; then
    printf 'won %d of %d levels\n' "$won" "${#levels[@]}"
    exit 0
  fi
  printf 'won %d of %d levels; lost: %s\n' "$won" "${#levels[@]}" "${lost[*]}"
  exit 1
fi

# At each frame time in turn: its lines, and each level's wins counted.
declare -A wins=()
IFS=, read -r -a times <<<"$frame_times"
for n in "${levels[@]}"; do wins[$n]=0; done
for t in "${times[@]}"; do
  if [ "$t" = default ]; then dt=""; else dt="$t"; fi
  play_all
  for n in "${levels[@]}"; do
    printf 'dt %-8s %s\n' "$t" "$(cat "$work/line$n")"
    if grep -q "^level *$n  won " "$work/line$n"; then wins[$n]=$((wins[$n] + 1)); fi
  done
done
total=0
every=1
for n in "${levels[@]}"; do
  printf 'level %2d  won at %d of %d frame times\n' "$n" "${wins[$n]}" "${#times[@]}"
  total=$((total + wins[$n]))
  [ "${wins[$n]}" -eq "${#times[@]}" ] || every=0
done
printf 'won %d of %d matches (%d levels at %d frame times)\n' "$total" $((${#levels[@]} * ${#times[@]})) \
  "${#levels[@]}" "${#times[@]}"
[ "$every" -eq 1 ]
