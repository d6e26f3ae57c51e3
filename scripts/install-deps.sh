#!/bin/sh
# Installs the Debian packages the build, the game, the tests and the fuzzers (clang with
# its libFuzzer and sanitizer runtimes) need, and those of the Debian package and its test
# (dpkg-dev works out its dependencies; appstream and desktop-file-utils check its metadata),
# asking dpkg which of them are missing. Does nothing when everything is there.
# With --web, also what the browser build and its tests need: emscripten, the tools that
# unpack and prepare the libraries' Debian sources, and Chromium.
set -eu
PACKAGES="build-essential cmake pkg-config libbullet-dev libsdl2-dev libglm-dev libstb-dev
fonts-dejavu-core libsqlite3-dev libtomlplusplus-dev nlohmann-json3-dev libmd-dev
espeak-ng sox libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth libgl1-mesa-dri
libegl-mesa0 libegl-dev libgl-dev clang libclang-rt-14-dev dpkg-dev appstream desktop-file-utils"
if [ "${1:-}" = "--web" ]; then
  PACKAGES="$PACKAGES emscripten dpkg-dev tcl python3 chromium"
fi
missing=""
for p in $PACKAGES; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  case "$status" in
    *"install ok installed"*) ;;
    *) missing="$missing $p" ;;
  esac
done
[ -z "$missing" ] && exit 0
echo "installing:$missing"
if [ "$(id -u)" -eq 0 ]; then
  SUDO=""
elif command -v sudo >/dev/null 2>&1; then
  SUDO="sudo"
else
  echo "missing packages:$missing (run as root or install sudo)" >&2
  exit 1
fi
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
# shellcheck disable=SC2086
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
