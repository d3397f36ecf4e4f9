#!/usr/bin/env bash
# The Windows-side tests leave alone every Wine prefix that they did not make. A prefix is made
# here as a simmer keeps one: both simulators' keys with values of their own (and PID beside
# SetupPath), the http protocol's command pointed at a browser, LogPixels and the theme set, and
# the simulators' folders. Then, for each build:
#   - with that prefix exported as WINEPREFIX, `ctest --preset winNN` must refuse every entry,
#     saying why, and the test program run under Wine by hand must refuse too;
#   - with it as ~/.wine and no WINEPREFIX, `ctest --preset winNN -R win.Views`, whose test
#     repairs both keys through the program's window, must pass in a throwaway prefix of its own.
# Afterwards the prefix must read as before: every value named above, and every file of the
# simulators' folders.
set -uo pipefail
cd "$(dirname "$0")/../.."
source scripts/wine-session.sh
kw_wine_utf8 always
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEPREFIX WINEARCH KW_TEST_PREFIX KW_DESKTOP_SHELL

home=$(mktemp -d "${TMPDIR:-/tmp}/kw-simmer.XXXXXX")
simmer=$home/.wine
display_pid=""
cleanup() {
  WINEPREFIX=$simmer wineserver -k 2>/dev/null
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
in_simmer wineboot -i >/dev/null 2>&1 || { echo "wineboot could not make the simmer's prefix"; exit 1; }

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

builds=(64)
bash scripts/runs-32bit.sh >/dev/null && builds=(32 64)
for bits in "${builds[@]}"; do
  preset=win$bits
  out=$(WINEPREFIX=$simmer ctest --preset "$preset" 2>&1)
  status=$?
  entries=$(grep -c 'Test *#' <<<"$out")
  refusals=$(grep -c 'only in a throwaway prefix of their own' <<<"$out")
  if [ "$status" -eq 0 ] || [ "$entries" -eq 0 ] || [ "$refusals" -ne "$entries" ]; then
    fail "$preset with WINEPREFIX exported: ctest exit $status, $entries entries, $refusals refusals"
    echo "$out" | tail -n 20
  else
    echo "$preset, WINEPREFIX exported: all $entries CTest entries refused to run in it"
  fi
  out=$(WINEPREFIX=$simmer "$(kw_wine_loader "$bits")" "build/$preset/tests/kw_win_tests.exe" --gtest_brief=1 2>&1)
  status=$?
  WINEPREFIX=$simmer wineserver -k 2>/dev/null
  if [ "$status" -ne 2 ] || ! grep -q 'keelwright-throwaway-prefix; this one has no such file' <<<"$out"; then
    fail "$preset test program run by hand in the prefix: exit $status: $out"
  else
    echo "$preset, the test program run by hand in it: refused (exit 2)"
  fi
  out=$(HOME=$home ctest --preset "$preset" -R '^win\.Views$' 2>&1)
  status=$?
  if [ "$status" -ne 0 ]; then
    fail "$preset with the prefix as ~/.wine and no WINEPREFIX: win.Views did not pass"
    echo "$out" | tail -n 30
  else
    echo "$preset, the prefix as ~/.wine, no WINEPREFIX: win.Views passed in a throwaway prefix"
  fi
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
