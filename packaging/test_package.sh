#!/bin/sh
# The Debian package as a player gets it: built with CPack from the build tree, unpacked with
# dpkg-deb into a temporary prefix, and the game run from the unpacked files alone: its
# version, its data files checked, a headless autoplay match of level 1, and a short window
# run. Also its dependencies, its layout, the icons' sizes, the desktop file, the AppStream
# metainfo (where appstreamcli and desktop-file-validate are installed) and the manual page.
# Usage: test_package.sh BUILD_DIR APP_ID        Exit 77: skipped (no dpkg-deb here).
set -eu
build=$1
app_id=$2
for tool in cpack dpkg-deb; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/tq_package.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

# A package of its own, beside (not over) what `make package` leaves in the build folder.
cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack could not build the package"; }
set -- "$work"/out/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "expected one .deb in $work/out"
deb=$1
echo "package: $(basename "$deb"), $(wc -c <"$deb") bytes"

# Computed from the binary, plus what it opens at run time.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for d in libc6 libstdc++6 libsdl2-2.0-0 libbullet libsqlite3-0 libtomlplusplus fonts-dejavu-core \
         libgl1 libegl1; do
  case "$depends" in *"$d"*) ;; *) fail "Depends lacks $d" ;; esac
done

root=$work/root
dpkg-deb -x "$deb" "$root"
prefix=$root/usr
share=$prefix/share/tanqueta
for f in bin/tanqueta share/tanqueta/data/map.toml share/tanqueta/data/levels.toml \
         share/tanqueta/data/tanks.toml share/tanqueta/data/game.toml \
         share/tanqueta/fonts/font_atlas.bin "share/applications/$app_id.desktop" \
         "share/metainfo/$app_id.metainfo.xml" share/man/man6/tanqueta.6.gz; do
  [ -f "$prefix/$f" ] || fail "the package lacks /usr/$f"
done
[ -x "$prefix/bin/tanqueta" ] || fail "/usr/bin/tanqueta is not executable"
count() { find "$1" -name '*.wav' | wc -l; }
[ "$(count "$share/sounds")" -eq "$(count "$build/sounds")" ] ||
  fail "share/tanqueta/sounds holds $(count "$share/sounds") clips, the build made $(count "$build/sounds")"
[ "$(count "$share/voices")" -eq 16 ] || fail "share/tanqueta/voices holds $(count "$share/voices") clips, not 16"

# Each icon is a PNG of its folder's size (the width and height of its IHDR chunk).
for s in 16 22 24 32 48 64 128 256 512; do
  icon=$prefix/share/icons/hicolor/${s}x${s}/apps/$app_id.png
  [ -f "$icon" ] || fail "no ${s}x${s} icon"
  dims=$(od -An -tu1 -j16 -N8 "$icon" |
         awk '{ for (i = 1; i <= NF; ++i) b[n++] = $i }
              END { printf "%dx%d", ((b[0]*256+b[1])*256+b[2])*256+b[3], ((b[4]*256+b[5])*256+b[6])*256+b[7] }')
  [ "$dims" = "${s}x${s}" ] || fail "the ${s}x${s} icon is $dims"
done
grep -qx "Icon=$app_id" "$prefix/share/applications/$app_id.desktop" || fail "the desktop file names another icon"
grep -qx "Exec=tanqueta" "$prefix/share/applications/$app_id.desktop" || fail "the desktop file starts another program"
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$prefix/share/applications/$app_id.desktop" || fail "desktop-file-validate"
else
  echo "desktop-file-validate is not installed: the desktop file is not validated"
fi
if command -v appstreamcli >/dev/null 2>&1; then
  appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" ||
    fail "appstreamcli validate"
else
  echo "appstreamcli is not installed: the metainfo is not validated"
fi

game=$prefix/bin/tanqueta
help=$("$game" --help) || fail "--help"
man=$(gzip -dc "$prefix/share/man/man6/tanqueta.6.gz")
for opt in $(printf '%s\n' "$help" | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  escaped=$(printf '%s' "$opt" | sed 's/-/\\-/g')
  printf '%s\n' "$man" | grep -qF -- "$escaped" || fail "the manual page does not describe $opt"
done

version=$("$game" --version) || fail "--version exited $?"
case "$version" in "tanqueta "[0-9]*) ;; *) fail "--version printed: $version" ;; esac
echo "$version"

# The data files the installed game reads are the unpacked ones.
validate=$("$game" --validate) || fail "--validate exited $?: $validate"
[ "$validate" = "data files in $share/data: no problems" ] || fail "--validate printed: $validate"

"$game" --headless --autoplay --level 1 --data-dir "$work/home" >"$work/match.log" 2>&1 ||
  { cat "$work/match.log"; fail "the autoplay match exited $?"; }
tail -n 1 "$work/match.log"
grep -q '^\[info\] level 1: won' "$work/match.log" || { cat "$work/match.log"; fail "level 1 was not won"; }
# The same seeded match as the build tree plays, line for line.
"$build/app/tanqueta" --headless --autoplay --level 1 --data-dir "$work/build-home" \
  >"$work/build-match.log" 2>&1 || true
diff "$work/build-match.log" "$work/match.log" ||
  fail "the installed game's match differs from the build tree's"

# A window reads the font atlas the package ships rather than baking one into the data folder.
rc=0
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$game" --frames 20 --width 320 --height 180 \
  --data-dir "$work/window" >"$work/window.log" 2>&1 || rc=$?
if [ "$rc" -eq 1 ]; then
  echo "no window can be opened here: the font atlas is not checked"
else
  [ "$rc" -eq 0 ] || { cat "$work/window.log"; fail "the window run exited $rc"; }
  [ ! -e "$work/window/font_atlas.bin" ] || fail "the window baked its own font atlas instead of reading $share/fonts"
fi

# The voice clips come from the prefix too: one taken away is missed there.
rm "$share/voices/en_14.wav"
"$game" --headless --frames 2 --data-dir "$work/home" >"$work/voice.log" 2>&1 || true
grep -qF "$share/voices/en_14.wav" "$work/voice.log" ||
  { cat "$work/voice.log"; fail "the game did not look for its voices in $share/voices"; }
echo "the installed game ran from $prefix"
