#!/usr/bin/env bash
# Every test of the project, after `make build`. Each step runs even when an earlier one failed;
# the last line counts the steps that passed, failed and were skipped.
#
# The Windows-side tests run the programs of the release zips, so what ships is what is tested:
# the 64-bit build and the 32-bit build each in a 64-bit Wine prefix with its 32-bit half
# (WoW64), and the 32-bit build in a 32-bit-only prefix. The 32-bit steps are skipped, by name
# and with the reason, only where this machine's kernel does not run 32-bit programs.
#
# Steps that share nothing run side by side, as jobs, up to KW_TEST_JOBS (default 4) at a time:
# each Windows-side step has a Wine session of its own (prefix, wineserver, display), and they
# mostly wait on Wine, so that two cores carry four of them. A job's output goes to a log of its
# own (build/test-logs/), printed whole when the job ends, so that the logs never interleave;
# each step's line gives its time and the time since the tests began. The 64-bit prefix is made
# once and copied for each session that wants one (kw_wine_template). KW_TEST_JOBS=1 runs the
# steps one after another.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
source scripts/wine-session.sh

passed=0
failed=0
skipped=0
failures=()
skips=()
logs=build/test-logs
rm -rf "$logs"
mkdir -p "$logs"
max_jobs=${KW_TEST_JOBS:-4}
declare -A job_of=()
job_names=()

# In a job: step NAME COMMAND... runs COMMAND as a step and records whether it passed in the
# job's counts; skip NAME REASON records a skipped step.
step() {
  local name=$1
  shift
  current=$name
  echo
  echo "== $name"
  local start=$SECONDS result=passed
  "$@" || result=failed
  echo "-- $name: $result in $((SECONDS - start)) s; $SECONDS s since the tests began"
  echo "$result $name" >>"$counts"
}
skip() {
  echo
  echo "== $1: skipped, $2"
  echo "skipped $1 ($2)" >>"$counts"
}

# Starts NAME's job, COMMAND..., once fewer than max_jobs run: a subshell with a process group
# of its own, so that all it started can be stopped together, its output in its log.
job() {
  while [ "${#job_of[@]}" -ge "$max_jobs" ]; do job_end; done
  local n=${#job_names[@]}
  job_names+=("$1")
  shift
  set -m
  (
    set +m
    # shellcheck disable=SC2030 # each job's own
    counts=$logs/$n.counts
    : >"$counts"
    run_prefix=""
    trap 'kw_wine_stop; [ -z "$run_prefix" ] || kw_wine_remove_prefix "$run_prefix"' EXIT
    trap 'exit 143' TERM HUP
    "$@"
    exit 0
  ) >"$logs/$n.log" 2>&1 </dev/null &
  set +m
  job_of[$!]=$n
}

# Waits for a job to end, prints its log and adds its steps to the counts. A job that ended
# without a step's result (killed, say) counts as a failed step.
job_end() {
  local pid="" status n result name counted=0
  wait -n -p pid
  status=$?
  [ -n "$pid" ] || return 0
  n=${job_of[$pid]}
  unset "job_of[$pid]"
  cat "$logs/$n.log"
  while read -r result name; do
    counted=1
    case $result in
      passed) passed=$((passed + 1)) ;;
      failed)
        failed=$((failed + 1))
        failures+=("$name")
        ;;
      skipped)
        skipped=$((skipped + 1))
        skips+=("$name")
        ;;
    esac
  done <"$logs/$n.counts"
  if [ "$status" -ne 0 ] || [ "$counted" = 0 ]; then
    failed=$((failed + 1))
    failures+=("${job_names[$n]} (its job ended with status $status)")
    echo "-- ${job_names[$n]}: its job ended with status $status"
  fi
}
jobs_end() { while [ "${#job_of[@]}" -gt 0 ]; do job_end; done; }

# On Ctrl-C or kill, every job is stopped, and so each one's session ends and is removed.
jobs_stop() {
  local pid
  for pid in "${!job_of[@]}"; do
    kill -TERM -- "-$pid" 2>/dev/null
  done
  wait
}
trap 'jobs_stop; kw_wine_stop; kw_wine_stop_templates' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# One date for every release build of the run, even should a commit land meanwhile.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 1700000000)}
version=$(sed -n 's/^project(Keelwright VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
runs32=1
reason32=$(bash scripts/runs-32bit.sh) || runs32=0

# The programs of the release zips, unpacked where the Windows-side tests find them
# (KW_PROGRAM_WIN32 and KW_PROGRAM_WIN64, exported below).
release_programs() {
  local bits zip dir
  for bits in 32 64; do
    zip=dist/Keelwright-$version-win$bits.zip
    dir=build/release/win$bits
    rm -rf "$dir"
    mkdir -p "$dir"
    unzip -q "$zip" Keelwright.exe -d "$dir" || return 1
    local built=build/win$bits/app/Keelwright.exe same="differs from"
    cmp -s "$dir/Keelwright.exe" "$built" && same="same bytes as"
    echo "win$bits: tests run Keelwright.exe of $zip, sha256 $(sha256sum "$dir/Keelwright.exe" | cut -c1-16)..., $same $built"
  done
}
export KW_PROGRAM_WIN32=$PWD/build/release/win32/Keelwright.exe
export KW_PROGRAM_WIN64=$PWD/build/release/win64/Keelwright.exe

# The simulators' keys, which the tests make and remove.
fs9_key='HKLM\SOFTWARE\Microsoft\Microsoft Games\Flight Simulator\9.0'
fsx_key='HKLM\SOFTWARE\Microsoft\Microsoft Games\Flight Simulator\10.0'

# The Windows-side tests of the preset $1 in a session of kind $2 (win64 or win32) of their
# own. A test that cannot show what it checks here says so (GTEST_SKIP) and counts as skipped;
# every test's result lands in GoogleTest's XML report, one file a group, from which such skips
# are named in the summary, under the step's name, with their reasons.
#
# The start at 144 DPI (win.EndToEndAt144) runs first, on the session's desktop started anew at
# that DPI: Wine reads the system DPI when a process starts, and Wine 10 gives a monitor the DPI
# that the system had when its desktop started. The desktop is then started again at 96 for the
# others, whose rows at 96 fail unless it did. Last, the prefix must hold neither simulator's key in either view: every test
# removes what it made, so that a later test finds no key that a test left.
wine_tests() {
  local reports=build/test-reports/$1-in-$2 status=0 line key view views=(32 64)
  local at144='^win\.EndToEndAt144$'
  kw_wine_start "$2" || { echo "the $2 Wine prefix could not be made" >&2; return 1; }
  rm -rf "$reports"
  mkdir -p "$reports"
  # A full Windows path, or GoogleTest takes the folder as relative: Wine's Z: is the Unix root.
  export GTEST_OUTPUT="xml:Z:$PWD/$reports/"
  if kw_wine_desktop_at_dpi 144; then
    ctest --preset "$1" --no-tests=error -R "$at144" || status=1
  else
    echo "the desktop could not be started at 144 DPI" >&2
    status=1
  fi
  kw_wine_desktop_at_dpi 96 || status=1
  ctest --preset "$1" --no-tests=error -E "$at144" || status=1
  unset GTEST_OUTPUT
  # A 32-bit-only prefix has one view, which /reg:32 names.
  [ "$2" = win32 ] && views=(32)
  for key in "$fs9_key" "$fsx_key"; do
    for view in "${views[@]}"; do
      if kw_wine_reg query "$key" "/reg:$view"; then
        echo "a test left $key in the $view-bit view of the prefix" >&2
        status=1
      fi
    done
  done
  [ "$status" -eq 0 ] && echo "the prefix holds neither simulator's key after the tests"
  kw_wine_stop
  while IFS= read -r line; do
    # shellcheck disable=SC2031 # the job's
    echo "skipped $current: $line" >>"$counts"
  done < <(gtest_skips "$reports"/*.xml)
  return $status
}

# make run as a user runs it without a display, in a new prefix of kind $1 (win64 or win32),
# which is removed afterwards, on Ctrl-C and kill too, or by the next session where it was
# killed outright (its marker names this job as its owner): it must show the 32-bit program's
# window in its screenshot.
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

# Before the Windows-side tests: the release zips, built while the 64-bit prefix that their
# sessions copy is made.
job "native tests" step "native tests (AddressSanitizer, UBSan)" ctest --preset native --no-tests=error
zips() {
  step "release zips" bash scripts/dist.sh dist
  step "programs under test are the release zips' own" release_programs
}
job "release zips" zips
kw_wine_template win64 || echo "The 64-bit prefix to copy could not be made: each session makes its own"
jobs_end

# The rest side by side, the longest first.
if [ "$runs32" = 1 ]; then
  job "32-bit build, WoW64" step "Windows tests, 32-bit build, 64-bit prefix (WoW64)" wine_tests win32 win64
else
  job "32-bit build, WoW64" skip "Windows tests, 32-bit build, 64-bit prefix (WoW64)" "$reason32"
fi
job "64-bit build, WoW64" step "Windows tests, 64-bit build, 64-bit prefix (WoW64)" wine_tests win64 win64
if [ "$runs32" = 1 ]; then
  job "32-bit build, 32-bit-only" step "Windows tests, 32-bit build, 32-bit-only prefix" wine_tests win32 win32
else
  job "32-bit build, 32-bit-only" skip "Windows tests, 32-bit build, 32-bit-only prefix" "$reason32"
fi
job "prefix left alone" step "the tests leave a prefix that they did not make alone" \
  bash tests/scripts/prefix_left_alone.sh
# make run starts the 32-bit program; only where the kernel runs no 32-bit programs does it
# start the 64-bit one, which a 32-bit-only prefix cannot run. Both runs configure and build the
# same tree, so they run one after the other.
make_runs() {
  if [ "$runs32" = 1 ]; then
    step "make run, no display, a new 64-bit prefix (WoW64)" make_run win64
    step "make run, no display, a new 32-bit-only prefix" make_run win32
  else
    step "make run, no display, a new 64-bit prefix (WoW64), the 64-bit program" make_run win64
    skip "make run, no display, a new 32-bit-only prefix" "$reason32"
  fi
}
job "make run" make_runs
job "reproducible release" step "reproducible release" bash scripts/repro-check.sh
job "fuzzing" step "fuzzing, a few seconds a target" bash scripts/fuzz.sh short
job "formatting" step "formatting (clang-format)" \
  bash -c 'git ls-files "*.cpp" "*.h" | xargs clang-format --dry-run -Werror'
jobs_end
kw_wine_stop_templates

echo
[ "$failed" -gt 0 ] && printf 'failed: %s\n' "${failures[@]}"
[ "$skipped" -gt 0 ] && printf 'skipped: %s\n' "${skips[@]}"
echo "the tests took $SECONDS s"
echo "test steps: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
