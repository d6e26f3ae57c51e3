#!/bin/sh
# The browser tests (browser_test.mjs) against the site of `make web`, served on 127.0.0.1
# for the run. Skips (exit 77, with the reason) where the site, Chromium, node or the test's
# puppeteer-core (installed by make web) is missing.
#   run.sh SITE_DIR [CASE...]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
site=$1
shift
tools=$(dirname "$site")/browser-test
skip() {
  echo "SKIP: $1"
  exit 77
}
[ -f "$site/index.html" ] && [ -f "$site/tanqueta.wasm" ] || skip "no browser build in $site (make web)"
chromium=${TQ_CHROMIUM:-$(command -v chromium || true)}
[ -n "$chromium" ] || skip "Chromium is not installed (scripts/install-deps.sh --web)"
command -v node > /dev/null || skip "node is not installed"
[ -d "$tools/node_modules/puppeteer-core" ] || skip "puppeteer-core is not installed in $tools (make web)"

cp "$here/browser_test.mjs" "$here/png.mjs" "$tools/"
out=$(mktemp -d "${TMPDIR:-/tmp}/tq-browser.XXXXXX")
python3 "$here/../../scripts/web/serve.py" "$site" 0 > "$out/server.txt" 2>&1 &
server=$!
trap 'kill "$server" 2> /dev/null || true' EXIT INT TERM
url=""
for _ in $(seq 50); do
  url=$(sed -n 's/.*\(http:[^ ]*\).*/\1/p' "$out/server.txt")
  [ -n "$url" ] && break
  sleep 0.1
done
[ -n "$url" ] || { cat "$out/server.txt"; echo "the server did not start" >&2; exit 1; }
echo "site $url, screenshots in $out"
# The offline case serves the site itself, so that it can stop serving it.
TQ_SITE=$site TQ_SERVER="$here/../../scripts/web/serve.py" \
  node "$tools/browser_test.mjs" "$url" "$chromium" "$out" "$@"
