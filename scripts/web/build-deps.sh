#!/bin/sh
# Builds the libraries of the browser build with emscripten from Debian's source packages
# (fetched by fetch-sources.sh into DIR/src) into DIR/prefix/{include,lib}. Each library is
# built once; delete DIR/prefix to build them again.
#   build-deps.sh DIR [JOBS]
set -eu
mkdir -p "$1"
dir=$(cd "$1" && pwd)
jobs=${2:-4}
here=$(cd "$(dirname "$0")" && pwd)
"$here/fetch-sources.sh" "$dir"
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
src=$dir/src
prefix=$dir/prefix
work=$dir/work
mkdir -p "$prefix/include" "$prefix/lib" "$work"
flags="-O2"

# SDL2: its own CMake build, static, with emscripten's video, audio and events.
if [ ! -f "$prefix/lib/libSDL2.a" ]; then
  echo "web deps: SDL2"
  emcmake cmake -S "$src/libsdl2-2.26.5" -B "$work/sdl2" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL2_DISABLE_SDL2MAIN=ON -DSDL_THREADS=OFF > "$work/sdl2.log" 2>&1
  cmake --build "$work/sdl2" -j "$jobs" >> "$work/sdl2.log" 2>&1
  cmake --install "$work/sdl2" >> "$work/sdl2.log" 2>&1
fi

# Bullet: collision, dynamics and linear math, each from its one-file form.
if [ ! -f "$prefix/lib/libBulletDynamics.a" ]; then
  echo "web deps: Bullet"
  mkdir -p "$work/bullet"
  for part in LinearMath BulletCollision BulletDynamics; do
    em++ $flags -std=c++17 -I"$src/bullet-3.24/src" -c "$src/bullet-3.24/src/bt${part}All.cpp" \
      -o "$work/bullet/$part.o" &
  done
  wait
  for part in LinearMath BulletCollision BulletDynamics; do
    [ -f "$work/bullet/$part.o" ] || { echo "web deps: Bullet's $part did not compile" >&2; exit 1; }
    emar rcs "$prefix/lib/lib$part.a" "$work/bullet/$part.o"
  done
  mkdir -p "$prefix/include/bullet"
  (cd "$src/bullet-3.24/src" && find . -name "*.h" -exec cp --parents {} "$prefix/include/bullet" \;)
fi

# SQLite: its single-file source made from the tree with the host's compiler and tclsh.
if [ ! -f "$prefix/lib/libsqlite3.a" ]; then
  echo "web deps: SQLite"
  rm -rf "$work/sqlite3" && mkdir -p "$work/sqlite3"
  (cd "$work/sqlite3" && "$src/sqlite3-3.40.1/configure" --disable-tcl > configure.log 2>&1 &&
     make sqlite3.c > make.log 2>&1)
  emcc $flags -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_WAL \
    -DSQLITE_DEFAULT_FOREIGN_KEYS=0 -c "$work/sqlite3/sqlite3.c" -o "$work/sqlite3/sqlite3.o"
  emar rcs "$prefix/lib/libsqlite3.a" "$work/sqlite3/sqlite3.o"
  cp "$work/sqlite3/sqlite3.h" "$prefix/include/"
fi

# libmd: only MD5 (the consent platform's device hash).
if [ ! -f "$prefix/lib/libmd.a" ]; then
  echo "web deps: libmd"
  mkdir -p "$work/libmd"
  : > "$work/libmd/config.h"
  emcc $flags -I"$work/libmd" -I"$src/libmd-1.0.4/include" -c "$src/libmd-1.0.4/src/md5.c" \
    -o "$work/libmd/md5.o"
  emar rcs "$prefix/lib/libmd.a" "$work/libmd/md5.o"
  cp "$src/libmd-1.0.4/include/md5.h" "$prefix/include/"
fi
