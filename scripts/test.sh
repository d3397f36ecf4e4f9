#!/usr/bin/env bash
# Every test of the project, after `make build`. Each step runs even when an earlier one failed;
# the last line counts the steps that passed, failed and were skipped.
#
# The Windows-side tests run the programs of the release zips, so what ships is what is tested:
# both builds in one 64-bit Wine prefix with its 32-bit half (WoW64), then the 32-bit build in a
# 32-bit-only prefix. The 32-bit steps are skipped, by name and with the reason, only where this
# machine's kernel does not run 32-bit programs.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/wine-session.sh
trap 'kw_wine_stop; [ -z "$run_prefix" ] || kw_wine_remove_prefix "$run_prefix"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

passed=0
failed=0
skipped=0
failures=()
skips=()
step() {
  local name=$1
  shift
  current=$name
  echo
  echo "== $name"
  local start=$SECONDS
  if "$@"; then
    passed=$((passed + 1))
    echo "-- $name: passed in $((SECONDS - start)) s"
  else
    failed=$((failed + 1))
    failures+=("$name")
    echo "-- $name: FAILED in $((SECONDS - start)) s"
  fi
}
skip() {
  echo
  echo "== $1: skipped, $2"
  skipped=$((skipped + 1))
  skips+=("$1 ($2)")
}

# One date for every release build of the run, even should a commit land meanwhile.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 1700000000)}
version=$(sed -n 's/^project(Keelwright VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
runs32=1
reason32=$(bash scripts/runs-32bit.sh) || runs32=0

# The programs of the release zips, unpacked where the Windows-side tests find them.
release_programs() {
  local bits zip dir
  for bits in 32 64; do
    zip=dist/Keelwright-$version-win$bits.zip
    dir=build/release/win$bits
    rm -rf "$dir"
    mkdir -p "$dir"
    unzip -q "$zip" Keelwright.exe -d "$dir" || return 1
    export "KW_PROGRAM_WIN$bits=$PWD/$dir/Keelwright.exe"
    local built=build/win$bits/app/Keelwright.exe same="differs from"
    cmp -s "$dir/Keelwright.exe" "$built" && same="same bytes as"
    echo "win$bits: tests run Keelwright.exe of $zip, sha256 $(sha256sum "$dir/Keelwright.exe" | cut -c1-16)..., $same $built"
  done
}

# A test that cannot show what it checks here says so (GTEST_SKIP) and counts as skipped; every
# test's result lands in GoogleTest's XML report, one file a group, from which such skips are
# named in the summary, under the step's name, with their reasons. $1: the preset.
#
# The start at 144 DPI (win.EndToEndAt144) runs after the others, on the session's desktop
# started anew at that DPI: Wine reads the system DPI when a process starts, and Wine 10 gives
# a monitor the DPI that the system had when its desktop started. The desktop is then started
# again at 96 for what follows.
wine_tests() {
  local reports=build/test-reports/$1 status=0 line at144='^win\.EndToEndAt144$'
  rm -rf "$reports"
  mkdir -p "$reports"
  # A full Windows path, or GoogleTest takes the folder as relative: Wine's Z: is the Unix root.
  export GTEST_OUTPUT="xml:Z:$PWD/$reports/"
  ctest --preset "$1" --no-tests=error -E "$at144" || status=$?
  if kw_wine_desktop_at_dpi 144; then
    ctest --preset "$1" --no-tests=error -R "$at144" || status=1
  else
    echo "the desktop could not be started at 144 DPI" >&2
    status=1
  fi
  kw_wine_desktop_at_dpi 96 || status=1
  unset GTEST_OUTPUT
  while IFS= read -r line; do
    skipped=$((skipped + 1))
    skips+=("$current: $line")
  done < <(gtest_skips "$reports"/*.xml)
  return $status
}

# make run as a user runs it without a display, in a new prefix of kind $1 (win64 or win32),
# which is removed afterwards, on Ctrl-C and kill too, or by the next session where this script
# was killed outright (its marker names this script as its owner): it must show the 32-bit
# program's window in its screenshot.
run_prefix=""
make_run() {
  local status=0
  run_prefix=$(mktemp -d "${TMPDIR:-/tmp}/kw-run.XXXXXX")
  kw_wine_mark "$run_prefix" "$BASHPID"
  (
    unset DISPLAY WINEARCH
    export WINEPREFIX=$run_prefix
    [ "$1" = win32 ] && export WINEARCH=win32
    bash scripts/run.sh
  ) || status=$?
  kw_wine_remove_prefix "$run_prefix"
  run_prefix=""
  return $status
}

# "Suite.Test (reason)" for each skipped test of GoogleTest's XML reports.
gtest_skips() {
  sed -n -e 's/.*<testcase name="\([^"]*\)".* classname="\([^"]*\)".*/\2.\1/p' \
    -e 's/.*<skipped message="\([^"]*\)".*/  \1/p' "$@" 2>/dev/null |
    sed -e 's/&#x0A;/ /g' -e 's/&quot;/"/g' -e "s/&apos;/'/g" -e 's/&lt;/</g' -e 's/&gt;/>/g' \
      -e 's/&amp;/\&/g' |
    awk '/^  / { sub(/^  [^ ]*:[0-9]+ /, ""); sub(/ +$/, ""); print name " (" $0 ")"; next }
      { name = $0 }'
}

step "native tests (AddressSanitizer, UBSan)" ctest --preset native --no-tests=error
step "release zips" bash scripts/dist.sh dist
step "reproducible release" bash scripts/repro-check.sh
step "programs under test are the release zips' own" release_programs

if kw_wine_start win64; then
  step "Windows tests, 64-bit build, 64-bit prefix (WoW64)" wine_tests win64
  if [ "$runs32" = 1 ]; then
    step "Windows tests, 32-bit build, 64-bit prefix (WoW64)" wine_tests win32
  else
    skip "Windows tests, 32-bit build, 64-bit prefix (WoW64)" "$reason32"
  fi
else
  step "a 64-bit Wine prefix" false
fi
kw_wine_stop

if [ "$runs32" = 1 ]; then
  if kw_wine_start win32; then
    step "Windows tests, 32-bit build, 32-bit-only prefix" wine_tests win32
  else
    step "a 32-bit-only Wine prefix" false
  fi
  kw_wine_stop
else
  skip "Windows tests, 32-bit build, 32-bit-only prefix" "$reason32"
fi

# make run starts the 32-bit program; only where the kernel runs no 32-bit programs does it
# start the 64-bit one, which a 32-bit-only prefix cannot run.
if [ "$runs32" = 1 ]; then
  step "make run, no display, a new 64-bit prefix (WoW64)" make_run win64
  step "make run, no display, a new 32-bit-only prefix" make_run win32
else
  step "make run, no display, a new 64-bit prefix (WoW64), the 64-bit program" make_run win64
  skip "make run, no display, a new 32-bit-only prefix" "$reason32"
fi
step "the tests leave a prefix that they did not make alone" bash tests/scripts/prefix_left_alone.sh

step "fuzzing, a few seconds a target" bash scripts/fuzz.sh short
step "formatting (clang-format)" bash -c 'git ls-files "*.cpp" "*.h" | xargs clang-format --dry-run -Werror'

echo
[ "$failed" -gt 0 ] && printf 'failed: %s\n' "${failures[@]}"
[ "$skipped" -gt 0 ] && printf 'skipped: %s\n' "${skips[@]}"
echo "test steps: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
