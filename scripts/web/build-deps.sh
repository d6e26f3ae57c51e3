#!/bin/sh
# Builds the libraries of the browser build with emscripten from Debian's source packages
# (fetched by fetch-sources.sh into DIR/src) into DIR/prefix/{include,lib}: only the sources
# each library needs in a browser, no tests, tools or examples, every compile side by side
# (JOBS at a time, through one generated Makefile). Each library is built once; delete
# DIR/prefix to build them again.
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
sdl=$src/libsdl2-2.26.5
bullet=$src/bullet-3.24/src
sqlite=$src/sqlite3-3.40.1
md=$src/libmd-1.0.4
mk=$work/libraries.mk
targets=""

# rule OBJECT SOURCE COMPILER FLAGS...: one compile in the Makefile.
rule() {
  obj=$1 source=$2
  shift 2
  printf '%s: %s\n\t@mkdir -p $(@D)\n\t%s -c $< -o $@\n' "$obj" "$source" "$*" >> "$mk"
}
# archive LIBRARY OBJECTS...: the library from its objects, and the library among the targets.
archive() {
  lib=$1
  shift
  printf '%s: %s\n\t@rm -f $@\n\temar rcs $@ $^\n' "$lib" "$*" >> "$mk"
  targets="$targets $lib"
}
: > "$mk"

# SQLite first, the longest chain: its single-file source made from the tree with the host's
# compiler and tclsh, then one large compile.
if [ ! -f "$prefix/lib/libsqlite3.a" ]; then
  echo "web deps: SQLite"
  o=$work/sqlite3
  cat >> "$mk" <<EOF
$o/sqlite3.c:
	@rm -rf $o && mkdir -p $o
	cd $o && $sqlite/configure --disable-tcl > configure.log 2>&1 && \$(MAKE) sqlite3.c > make.log 2>&1
EOF
  rule "$o/sqlite3.o" "$o/sqlite3.c" emcc "$flags" -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_THREADSAFE=0 \
    -DSQLITE_OMIT_WAL -DSQLITE_DEFAULT_FOREIGN_KEYS=0
  archive "$prefix/lib/libsqlite3.a" "$o/sqlite3.o"
fi

# Bullet: collision, dynamics and linear math, each from its one-file form.
if [ ! -f "$prefix/lib/libBulletDynamics.a" ]; then
  echo "web deps: Bullet"
  for part in BulletCollision BulletDynamics LinearMath; do
    rule "$work/bullet/$part.o" "$bullet/bt${part}All.cpp" em++ "$flags" -std=c++17 -I"$bullet" \
      -Wno-macro-redefined
    archive "$prefix/lib/lib$part.a" "$work/bullet/$part.o"
  done
fi

# SDL2: the subsystems and drivers of SDL's own configuration for emscripten (video, audio,
# events, touch, game pads through the browser), with no threads and no loading of shared
# objects (a page has none). Its headers, with that configuration, are the ones installed.
if [ ! -f "$prefix/lib/libSDL2.a" ]; then
  echo "web deps: SDL2"
  inc=$work/sdl2/include
  rm -rf "$inc" && mkdir -p "$inc"
  cp "$sdl"/include/*.h "$inc/"
  rm -f "$inc"/SDL_test*.h
  cat > "$inc/SDL_config.h" <<'EOF'
/* SDL's configuration in Tanqueta's browser build (written by scripts/web/build-deps.sh):
   SDL's own one for emscripten, the C library's functions that emscripten's has, and no
   loading of shared objects. */
#ifndef SDL_config_h_
#define SDL_config_h_
#include "SDL_platform.h"
#include "SDL_config_emscripten.h"
#define HAVE_LIBC 1
#define HAVE_FLOAT_H 1
#define HAVE_STDDEF_H 1
#define HAVE_INDEX 1
#define HAVE_RINDEX 1
#define HAVE_STRCASESTR 1
#define HAVE_FOPEN64 1
#define HAVE_POLL 1
#define HAVE__EXIT 1
#define HAVE_O_CLOEXEC 1
#undef SDL_LOADSO_DLOPEN
#define SDL_LOADSO_DISABLED 1
#endif
EOF
  objects=""
  for d in . atomic audio audio/disk audio/dummy audio/emscripten cpuinfo dynapi events file \
           filesystem/emscripten haptic haptic/dummy hidapi joystick joystick/emscripten libm \
           loadso/dummy locale locale/emscripten misc misc/emscripten power power/emscripten \
           render render/opengles2 render/software sensor sensor/dummy stdlib thread \
           thread/generic timer timer/unix video video/emscripten video/yuv2rgb; do
    for c in "$sdl/src/$d"/*.c; do
      obj=$work/sdl2/obj/$(echo "${c#"$sdl"/src/}" | tr / _ | sed 's/\.c$/.o/')
      rule "$obj" "$c" emcc "$flags" -fno-strict-aliasing -fvisibility=hidden -I"$inc" \
        -idirafter "$sdl/src/video/khronos" -DSDL_BUILD_MAJOR_VERSION=2 \
        -DSDL_BUILD_MINOR_VERSION=26 -DSDL_BUILD_MICRO_VERSION=5 -Wno-warn-absolute-paths
      objects="$objects $obj"
    done
  done
  # shellcheck disable=SC2086
  archive "$prefix/lib/libSDL2.a" $objects
fi

# libmd: only MD5 (the consent platform's device hash).
if [ ! -f "$prefix/lib/libmd.a" ]; then
  echo "web deps: libmd"
  mkdir -p "$work/libmd"
  : > "$work/libmd/config.h"
  rule "$work/libmd/md5.o" "$md/src/md5.c" emcc "$flags" -I"$work/libmd" -I"$md/include"
  archive "$prefix/lib/libmd.a" "$work/libmd/md5.o"
fi

[ -n "$targets" ] || exit 0
printf 'all:%s\n.DEFAULT_GOAL := all\n' "$targets" >> "$mk"
make -s -f "$mk" -j "$jobs" all > "$work/libraries.log" 2>&1 || {
  tail -n 40 "$work/libraries.log" >&2
  echo "web deps: the build failed (all of it in $work/libraries.log)" >&2
  exit 1
}
# The headers of each library just built.
install_headers() {
  rm -rf "$prefix/include/$1.tmp" "$prefix/include/$1"
  cp -r "$2" "$prefix/include/$1.tmp"
  mv "$prefix/include/$1.tmp" "$prefix/include/$1"
}
for lib in $targets; do
  case $lib in
    */libsqlite3.a) cp "$work/sqlite3/sqlite3.h" "$prefix/include/" ;;
    */libmd.a) cp "$md/include/md5.h" "$prefix/include/" ;;
    */libSDL2.a) install_headers SDL2 "$work/sdl2/include" ;;
    */libLinearMath.a)
      rm -rf "$work/bullet/include" && mkdir -p "$work/bullet/include"
      (cd "$bullet" && find . -name "*.h" -exec cp --parents {} "$work/bullet/include" \;)
      install_headers bullet "$work/bullet/include"
      ;;
  esac
done
