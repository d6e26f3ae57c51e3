#!/bin/sh
# The browser build's start, from the page's first byte to the home screen, as the browser
# test's home case measures it (headless Chromium, SwiftShader, a phone's size), taken in turns
# from a site and its baseline (another build's site) so that both see the same load.
#   bench/web_start.sh SITE [BASELINE_SITE] [ROUNDS]   (ROUNDS of one start each, default 4)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
site=$1
baseline=${2:-}
rounds=${3:-4}
start() {
  "$here/../tests/web/run.sh" "$1" home 2>&1 | sed -n 's/.*first byte to home screen: \([0-9.]*\) s.*/\1/p'
}
for _ in $(seq "$rounds"); do
  load=$(cut -d' ' -f1 /proc/loadavg)
  line="load $load: site $(start "$site") s"
  [ -z "$baseline" ] || line="$line, baseline $(start "$baseline") s"
  echo "$line"
done
