#!/bin/sh
# make web: the browser build's static site in OUT/site (index.html, the script, the .wasm and
# the game's files). Installs emscripten and the tools it needs, builds the libraries from
# Debian's sources once (cached in OUT/deps), takes the generated sounds and font atlas from
# the desktop build HOST (configured here if it is not yet) and builds the game with emscripten;
# installs the browser tests' puppeteer-core from npm.
#   build.sh [HOST] [OUT] [JOBS]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
host=${1:-build}
out=${2:-build-web}
jobs=${3:-4}
./scripts/install-deps.sh --web
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"

[ -f "$host/CMakeCache.txt" ] || cmake -S . -B "$host" -DCMAKE_BUILD_TYPE=Release
cmake --build "$host" -j "$jobs" --target tq_font_atlas tq_sounds tq_voices

mkdir -p "$out"
./scripts/web/build-deps.sh "$out/deps" "$jobs"
host_abs=$(cd "$host" && pwd)
out_abs=$(cd "$out" && pwd)
emcmake cmake -S . -B "$out/game" -DCMAKE_BUILD_TYPE=Release -DTQ_WEB_DEPS="$out_abs/deps/prefix" \
  -DTQ_HOST_BUILD="$host_abs" -DTQ_WEB_SITE="$out_abs/site" > "$out/configure.log" 2>&1 ||
  { cat "$out/configure.log" >&2; exit 1; }
cmake --build "$out/game" -j "$jobs" --target tanqueta
echo "site: $out/site"

# The browser tests' DevTools client (tests/web), from npm, beside the site.
tools="$out/browser-test"
if [ ! -d "$tools/node_modules/puppeteer-core" ] || ! cmp -s tests/web/package.json "$tools/package.json"; then
  mkdir -p "$tools"
  cp tests/web/package.json "$tools/"
  (cd "$tools" && npm install --no-audit --no-fund --loglevel=error) ||
    echo "npm could not install puppeteer-core: the browser tests will skip" >&2
fi
