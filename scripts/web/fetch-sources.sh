#!/bin/sh
# Fetches Debian's source packages of the libraries the browser build compiles itself
# (SDL2, Bullet, SQLite, libmd) into DIR/src, unpacked, once. apt reads a private sources
# list made from the system's own Debian one, with private state and cache folders, so the
# system's apt configuration and lists are never touched.
#   fetch-sources.sh DIR
set -eu
dir=$1
mkdir -p "$dir/src" "$dir/apt/lists/partial" "$dir/apt/cache/archives/partial"
# source package, the upstream version these builds are made for, its unpacked folder
set -- "libsdl2 2.26.5 libsdl2-2.26.5" "bullet 3.24 bullet-3.24" "sqlite3 3.40.1 sqlite3-3.40.1" \
       "libmd 1.0.4 libmd-1.0.4"
need=""
for entry in "$@"; do
  # shellcheck disable=SC2086
  set -- $entry
  [ -d "$dir/src/$3" ] || need="$need $1"
done
[ -z "$need" ] && exit 0

# A deb-src line for each Debian archive the system lists as deb.
list="$dir/apt/sources.list"
: > "$list"
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  sed -n 's/^deb \(.*debian.*\)/deb-src \1/p' "$f" >> "$list"
done
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  awk '/^URIs:/{u=$2} /^Suites:/{$1=""; s=$0} /^Components:/{$1=""; c=$0}
       /^Signed-By:/{k=$2}
       /^$/{ if (u ~ /debian/) for (i = split(s, a, " "); i > 0; i--) print "deb-src [signed-by=" k "] " u " " a[i] c; u="" }
       END{ if (u ~ /debian/) for (i = split(s, a, " "); i > 0; i--) print "deb-src [signed-by=" k "] " u " " a[i] c }' "$f" >> "$list"
  echo >> "$list"
done
if [ ! -s "$list" ]; then
  echo "fetch-sources: no Debian archive in the system's apt sources" >&2
  exit 1
fi
opts="-o Dir::Etc::SourceList=$list -o Dir::Etc::SourceParts=- -o Dir::State::Lists=$dir/apt/lists
      -o Dir::Cache=$dir/apt/cache -o Dir::State::Status=/var/lib/dpkg/status -o APT::Get::List-Cleanup=0
      -o APT::Sandbox::User=$(id -un)"
# shellcheck disable=SC2086
apt-get $opts -qq update
cd "$dir/src"
for p in $need; do
  # shellcheck disable=SC2086
  apt-get $opts -qq source --download-only "$p"
done
for dsc in *.dsc; do
  name=$(sed -n 's/^Source: //p' "$dsc")
  version=$(sed -n 's/^Version: //p' "$dsc" | sed 's/-[^-]*$//; s/^[0-9]*://; s/+.*//')
  [ -d "$name-$version" ] && continue
  dpkg-source --no-check -x "$dsc" "$name-$version" > /dev/null
done
