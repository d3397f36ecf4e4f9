#!/usr/bin/env bash
# Builds the release zips a second time, in a build folder of its own, and checks that the
# executables and the zips are byte-identical with those in dist/ (scripts/dist.sh, which builds
# in build/dist). Makes dist/ first when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

version=$(sed -n 's/^project(Keelwright VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
# One date for both builds, even should a commit land between them.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 1700000000)}
if [ ! -f "dist/Keelwright-$version-win32.zip" ] || [ ! -f "dist/Keelwright-$version-win64.zip" ]; then
  bash scripts/dist.sh dist build/dist >/dev/null
fi
work=build/repro
rm -rf "$work"
bash scripts/dist.sh "$work/out" "$work/build" >/dev/null

failed=0
compare() {
  if cmp -s "$1" "$2"; then
    echo "same bytes: $1 and $2"
  else
    echo "DIFFERENT: $1 and $2"
    failed=1
  fi
}
for target in win32 win64; do
  compare "build/dist/$target/app/Keelwright.exe" "$work/build/$target/app/Keelwright.exe"
  compare "dist/Keelwright-$version-$target.zip" "$work/out/Keelwright-$version-$target.zip"
done
exit $failed
