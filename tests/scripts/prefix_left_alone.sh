#!/usr/bin/env bash
# The Windows-side tests leave alone every Wine prefix that they did not make, and a session
# killed outright leaves nothing that the next one does not remove. A prefix is made here as a
# simmer keeps one: both simulators' keys with values of their own (and PID beside SetupPath),
# the http protocol's command pointed at a browser, LogPixels and the theme set, and the
# simulators' folders. Then, for each build:
#   - with that prefix exported as WINEPREFIX, `ctest --preset winNN` must refuse every entry:
#     CTest records each one's exit status, which must be the refusal's (kw_refused_status,
#     cmake/throwaway-prefix.sh), and the test program run under Wine by hand must refuse too:
#     that status, and no test run (it writes no GoogleTest report);
#   - with it as ~/.wine and no WINEPREFIX, `ctest --preset winNN -R win.Views`, whose test
#     repairs both keys through the program's window, must pass in a throwaway session of its
#     own.
# Before the first such session, a session that cmake/wine-run.sh started is killed with
# SIGKILL while its program runs, as CTest's time-out kills one: by the time the first has
# started, its prefix and its wineserver's folder must be gone, its wineserver and every program
# of the prefix ended and its Xvfb stopped, and a folder of the same kind without the marker,
# and a marked one whose owner still runs, must be as they were. Afterwards the simmer's prefix
# must read as before: every value named above, and every file of the simulators' folders.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
source scripts/wine-session.sh
kw_wine_utf8 always
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEPREFIX WINEARCH KW_TEST_PREFIX

home=$(mktemp -d "${TMPDIR:-/tmp}/kw-simmer.XXXXXX")
simmer=$home/.wine
# Where sessions make their prefixes. It stays the caller's: Debian 13's wineserver aborts
# (free(): invalid pointer) with any TMPDIR but /tmp, so none is set here.
sessions=${TMPDIR:-/tmp}
display_pid=""
victim_pid=""
victim=""
victim_display=""
decoy_unmarked=""
decoy_owned=""
# shellcheck disable=SC2317 # run by the trap
cleanup() {
  [ -z "$victim_pid" ] || kill -KILL "$victim_pid" 2>/dev/null
  [ -z "$victim" ] || kw_wine_remove_prefix "$victim"
  kw_proc_runs "$victim_display" && kill "${victim_display%% *}"
  rm -rf "$decoy_unmarked" "$decoy_owned"
  kw_wine_remove_server "$simmer"
  rm -rf "$home"
  [ -n "$display_pid" ] && kill "$display_pid" 2>/dev/null
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

saved_display=${DISPLAY:-}
kw_xvfb_start 1024x768x24 || exit 1
display_pid=$kw_wine_xvfb_pid
kw_wine_xvfb_pid=""
wine64=$(kw_wine_loader 64)
in_simmer() { WINEPREFIX=$simmer "$wine64" "$@"; }
# A copy of the sessions' 64-bit prefix where make test made one, less what makes it theirs;
# else a new one.
template=${KW_WINE_TEMPLATE_WIN64:-}
if [ -n "$template" ] && [ -f "$template/system.reg" ]; then
  mkdir -p "$simmer"
  cp -a "$template/." "$simmer/" || { echo "the prefix $template could not be copied"; exit 1; }
  rm -rf "${simmer:?}/$kw_prefix_marker" "$simmer/wineserver" "$simmer/drive_c/keelwright-share" \
    "$simmer/dosdevices/unc"
else
  in_simmer wineboot -i >/dev/null 2>&1 || { echo "wineboot could not make the simmer's prefix"; exit 1; }
fi

fs9='HKLM\SOFTWARE\Microsoft\Microsoft Games\Flight Simulator\9.0'
fsx='HKLM\SOFTWARE\Microsoft\Microsoft Games\Flight Simulator\10.0'
http='HKLM\Software\Classes\http\shell\open\command'
desktop='HKCU\Control Panel\Desktop'
theme='HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager'
mkdir -p "$simmer/drive_c/Sims/FS9" "$simmer/drive_c/Sims/FSX"
echo fs9 >"$simmer/drive_c/Sims/FS9/FS9.EXE"
echo fsx >"$simmer/drive_c/Sims/FSX/FSX.EXE"
{
  in_simmer reg add "$fs9" /v "EXE Path" /d 'C:\Sims\FS9' /f /reg:32
  in_simmer reg add "$fsx" /v SetupPath /d 'C:\Sims\FSX\' /f /reg:32
  in_simmer reg add "$fsx" /v PID /d '12345-OEM-0000001-00000' /f /reg:32
  in_simmer reg add "$http" /ve /d '"C:\Browser\browser.exe" "%1"' /f /reg:64
  in_simmer reg add "$http" /ve /d '"C:\Browser\browser.exe" "%1"' /f /reg:32
  in_simmer reg add "$desktop" /v LogPixels /t REG_DWORD /d 120 /f
  in_simmer reg add "$theme" /v ThemeActive /d 1 /f
} >/dev/null 2>&1 || { echo "the simmer's values could not be set"; exit 1; }

# What the simmer's prefix holds of all that.
snapshot() {
  local key view
  for key in "$fs9" "$fsx"; do
    in_simmer reg query "$key" /s /reg:32 2>&1
    in_simmer reg query "$key" /s /reg:64 2>&1
  done
  for view in 32 64; do
    in_simmer reg query "$http" /reg:$view 2>&1
  done
  in_simmer reg query "$desktop" /v LogPixels 2>&1
  in_simmer reg query "$theme" /v ThemeActive 2>&1
  (cd "$simmer/drive_c/Sims" && find . -print0 | LC_ALL=C sort -z | xargs -0 ls -ld --time-style=+%s.%N)
  (cd "$simmer/drive_c/Sims" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)
  WINEPREFIX=$simmer wineserver -k 2>/dev/null
}
before=$(snapshot | tr -d '\r')
grep -q 'SetupPath    REG_SZ    C:\\Sims\\FSX\\' <<<"$before" || fail "the simmer's SetupPath was not set: $before"

# "NAME EXIT" for each entry of the last `ctest -T Test` in the build folder $1, EXIT the exit
# status that CTest recorded for it (empty where it recorded none); the record is removed.
ctest_exits() {
  local tag
  tag=$(head -n 1 "$1/Testing/TAG" 2>/dev/null) || return 0
  awk '/<Test Status=/ { inside = 1; name = ""; value = "" }
    inside && name == "" && /<Name>/ { name = $0; sub(/.*<Name>/, "", name); sub(/<\/Name>.*/, "", name) }
    inside && /name="Exit Value"/ { want = 1; next }
    want && /<Value>/ { value = $0; sub(/.*<Value>/, "", value); sub(/<\/Value>.*/, "", value); want = 0 }
    inside && /<\/Test>/ { print name " " value; inside = 0 }' "$1/Testing/$tag/Test.xml" 2>/dev/null
  rm -rf "${1:?}/Testing/$tag" "$1/Testing/TAG"
}

# The processes whose environment names the prefix $1: Wine hands WINEPREFIX on to every
# process of a prefix, its wineserver among them.
of_prefix() {
  grep -lxzF "WINEPREFIX=$1" /proc/[0-9]*/environ 2>/dev/null | sed 's|^/proc/\([0-9]*\)/environ$|\1|'
}

# The names of the processes $1 (pids, one a word), counted.
names_of() {
  local p
  for p in $1; do cat "/proc/$p/comm" 2>/dev/null; done | sort | uniq -c | xargs
}

# A session killed outright while its program runs, beside a folder of the same kind without
# the marker and a marked one whose owner (this script) runs.
decoy_unmarked=$(mktemp -d "$sessions/kw-wine.XXXXXX")
decoy_owned=$(mktemp -d "$sessions/kw-wine.XXXXXX")
mkdir -p "$decoy_unmarked/drive_c"
echo "a prefix of someone's" >"$decoy_unmarked/drive_c/file"
touch "$decoy_unmarked/system.reg"
kw_wine_mark "$decoy_owned" "$BASHPID"
decoys() { find "$decoy_unmarked" "$decoy_owned" -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum; }
decoys_before=$(decoys)
cmake/wine-run.sh 64 build/win64/tests/kw_win_tests.exe --gtest_brief=1 '--gtest_filter=EndToEnd*' \
  >/dev/null 2>&1 &
victim_pid=$!
# Its prefix is the one whose marker names it as the owner.
owner="owner=$(kw_proc_id "$victim_pid")"
program=""
for _ in $(seq 1 120); do
  [ -n "$victim" ] || victim=$(grep -lxF "$owner" "$sessions"/kw-wine.*/"$kw_prefix_marker" 2>/dev/null |
    sed "s|/$kw_prefix_marker\$||")
  if [ -n "$victim" ]; then
    for p in $(of_prefix "$victim"); do
      grep -q kw_win_tests "/proc/$p/cmdline" 2>/dev/null && program=$p
    done
  fi
  [ -n "$program" ] && break
  sleep 0.5
done
kill -KILL "$victim_pid"
wait "$victim_pid" 2>/dev/null
victim_pid=""
victim_display=$(sed -n 's/^display=//p' "$victim/$kw_prefix_marker" 2>/dev/null)
victim_server=$(cat "$victim/wineserver" 2>/dev/null)
sleep 1
left=$(of_prefix "$victim")
if [ -z "$program" ] || [ -z "$left" ] || ! kw_proc_runs "$victim_display"; then
  fail "the session to kill did not get as far as its program, or left nothing: prefix ${victim:-none}, program ${program:-none}, display ${victim_display:-none}, processes $(names_of "$left")"
else
  echo "killed (SIGKILL) a session of cmake/wine-run.sh while its program ran; it left its prefix and $(wc -w <<<"$left") processes: $(names_of "$left")"
fi

# After each session of the loop below: the killed session's prefix, the wineserver's folder of
# it, its processes and its display are gone, and the two other folders are as they were.
swept() {
  local gone=1 procs now
  procs=$(of_prefix "$victim")
  [ -e "$victim" ] && gone=0
  [ -n "$victim_server" ] && [ -e "$sessions/$victim_server" ] && gone=0
  [ -n "$procs" ] && gone=0
  kw_proc_runs "$victim_display" && gone=0
  if [ "$gone" = 0 ]; then
    fail "after $1, of the killed session's prefix $victim, its wineserver's folder ${victim_server:-(none)}, its processes ($(names_of "$procs")) and its display ${victim_display%% *}, not all are gone"
  fi
  now=$(decoys)
  [ "$now" = "$decoys_before" ] || fail "after $1, the folder without the marker or the one whose owner runs changed: $now"
  [ "$gone" = 1 ] && [ "$now" = "$decoys_before" ] &&
    echo "after $1: the killed session's prefix, its wineserver's folder, processes and display are gone; the folder without the marker and the one whose owner runs are as they were"
}

builds=(64)
bash scripts/runs-32bit.sh >/dev/null && builds=(32 64)
for bits in "${builds[@]}"; do
  preset=win$bits
  # -T Test keeps CTest's record of each entry's exit status; it wants the build folder named.
  out=$(WINEPREFIX=$simmer ctest --preset "$preset" --test-dir "build/$preset" -T Test 2>&1)
  status=$?
  exits=$(ctest_exits "build/$preset")
  entries=$(grep -c . <<<"$exits")
  refused=$(awk -v s="$kw_refused_status" '$2 == s' <<<"$exits" | grep -c .)
  if [ "$status" -eq 0 ] || [ "$entries" -eq 0 ] || [ "$refused" -ne "$entries" ]; then
    fail "$preset with WINEPREFIX exported: ctest exit $status; of $entries entries, $refused ended with the refusal's status $kw_refused_status: $(xargs <<<"$exits")"
    echo "$out" | tail -n 20
  else
    echo "$preset, WINEPREFIX exported: all $entries CTest entries refused to run in it (exit $kw_refused_status)"
  fi
  report=$home/report-$preset.xml
  out=$(WINEPREFIX=$simmer GTEST_OUTPUT="xml:Z:$report" "$(kw_wine_loader "$bits")" \
    "build/$preset/tests/kw_win_tests.exe" --gtest_brief=1 2>&1)
  status=$?
  WINEPREFIX=$simmer wineserver -k 2>/dev/null
  if [ "$status" -ne "$kw_refused_status" ] || [ -e "$report" ]; then
    fail "$preset test program run by hand in the prefix: exit $status, report $( [ -e "$report" ] && echo written || echo "not written"): $out"
  else
    echo "$preset, the test program run by hand in it: refused (exit $status), no test ran"
  fi
  out=$(HOME=$home ctest --preset "$preset" -R '^win\.Views$' 2>&1)
  status=$?
  if [ "$status" -ne 0 ]; then
    fail "$preset with the prefix as ~/.wine and no WINEPREFIX: win.Views did not pass"
    echo "$out" | tail -n 30
  else
    echo "$preset, the prefix as ~/.wine, no WINEPREFIX: win.Views passed in a throwaway prefix"
  fi
  swept "the $preset session"
done

after=$(snapshot | tr -d '\r')
if [ "$before" != "$after" ]; then
  fail "the simmer's prefix changed:"
  diff <(echo "$before") <(echo "$after")
else
  echo "the simmer's prefix reads as before: $(grep -c . <<<"$before") lines of keys, values and files"
fi
[ -n "$saved_display" ] && export DISPLAY=$saved_display
exit $failed
