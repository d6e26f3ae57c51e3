#!/bin/sh
# Starts the game in a window when a display is available; otherwise plays a
# headless autoplay match of level 1 and prints its progress and result.
set -eu
exe="$1"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$exe"
fi
echo "no display: playing level 1 headless on autopilot"
exec "$exe" --headless --autoplay --level 1
