#!/usr/bin/env bash
# Builds the release zips twice, in two separate build folders, and checks that the
# executables and the zips are byte-identical.
set -euo pipefail
cd "$(dirname "$0")/.."

work=build/repro
rm -rf "$work"
# One date for both builds, even should a commit land between them.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 1700000000)}
bash scripts/dist.sh "$work/out-a" "$work/build-a" >/dev/null
bash scripts/dist.sh "$work/out-b" "$work/build-b" >/dev/null

failed=0
compare() {
  if cmp -s "$work/$1" "$work/$2"; then
    echo "same bytes: $1 and $2"
  else
    echo "DIFFERENT: $1 and $2"
    failed=1
  fi
}
for target in win32 win64; do
  compare "build-a/$target/app/Keelwright.exe" "build-b/$target/app/Keelwright.exe"
  name=Keelwright-$(sed -n 's/^project(Keelwright VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)-$target.zip
  compare "out-a/$name" "out-b/$name"
done
exit $failed
