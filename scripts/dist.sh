#!/usr/bin/env bash
# Builds the release zips of both Windows programs: the stripped executable, the users'
# read-me README.txt, the licence as LICENSE.txt (both with CRLF line ends, for Notepad) and
# SHA256SUMS. Beside the zips, OUTPUT_DIR/SHA256SUMS holds the zips' own sums, for whoever
# publishes them: the sums inside a zip show a damaged download, not a changed one, since
# whoever changes the program can change the sums beside it. The read-me is docs/README.txt.in with the keys, values and forms filled in from
# repair/'s table by a small program built with the host's compiler. The same commit always
# gives byte-identical executables and zips: the linker writes no time stamp, paths are mapped
# away, and the archive's dates and attributes are fixed.
#
# Usage: scripts/dist.sh [OUTPUT_DIR [BUILD_ROOT]]   (defaults: dist, build/dist)
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-dist}
root=${2:-build/dist}
version=$(sed -n 's/^project(Keelwright VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
# The date every archived file carries: SOURCE_DATE_EPOCH, else that of the commit, else a
# fixed one outside git.
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 1700000000)}

mkdir -p "$out"
out=$(cd "$out" && pwd)

host="$root/host"
cmake -S . -B "$host" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$host" --target kw_readme_txt --parallel 2 >/dev/null
files=(Keelwright.exe README.txt LICENSE.txt)

for target in win32 win64; do
  build="$root/$target"
  # The linker strips the program (see CMakeLists.txt): a separate strip would stamp the time
  # into the header again. Two jobs, as the presets build: the bytes do not depend on them.
  cmake --preset "$target" -B "$build" -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build" --target Keelwright --parallel 2 >/dev/null

  stage=$(mktemp -d)
  trap 'rm -rf "$stage"' EXIT
  cp "$build/app/Keelwright.exe" "$stage/"
  "$host/kw_readme_txt" docs/README.txt.in "$stage/README.txt"
  sed 's/\r*$/\r/' LICENSE >"$stage/LICENSE.txt"
  (cd "$stage" && sha256sum "${files[@]}" >SHA256SUMS)
  chmod 0644 "$stage"/*
  touch -d "@$epoch" "$stage"/*

  zip="$out/Keelwright-$version-$target.zip"
  rm -f "$zip"
  # -X: no extra attributes (uid, gid, extended times); -D: no folder entries. DOS times are
  # local times, so fix the zone.
  (cd "$stage" && TZ=UTC zip -q -X -D "$zip" "${files[@]}" SHA256SUMS)
  rm -rf "$stage"
  trap - EXIT
  echo "$zip"
done
(cd "$out" && sha256sum "Keelwright-$version-win32.zip" "Keelwright-$version-win64.zip" >SHA256SUMS)
echo "$out/SHA256SUMS"
