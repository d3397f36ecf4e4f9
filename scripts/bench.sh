#!/usr/bin/env bash
# The benchmark: Keelwright's 64-bit build beside a bare one-window program of the same
# compiler and flags, alternated under Wine; then the size and imports of both builds. Prints
# a table and writes build/bench.json. Targets are reported, never asserted.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${RUNS:-15}
exe64=build/win64/app/Keelwright.exe
exe32=build/win32/app/Keelwright.exe
bare=build/win64/bench/bare.exe
driver=build/win64/bench/startup.exe
for f in "$exe64" "$exe32" "$bare" "$driver"; do
  [ -f "$f" ] || { echo "missing $f: run 'make build' first" >&2; exit 1; }
done

out=$(bash scripts/wine-session.sh cmake/wine-run.sh "$driver" "$runs" "keelwright=$exe64" "bare=$bare")
field() { sed -n "s/^$1 .*$2=\([0-9.]*\).*/\1/p" <<<"$out"; }
kw_ms=$(field keelwright startup_ms)
bare_ms=$(field bare startup_ms)
kw_kib=$(field keelwright peak_kib)
bare_kib=$(field bare peak_kib)
n=$(field keelwright runs)

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }'; }
verdict() { awk -v r="$1" -v t="$2" 'BEGIN { print (r <= t ? "met" : "MISSED") }'; }
start_ratio=$(ratio "$kw_ms" "$bare_ms")
mem_ratio=$(ratio "$kw_kib" "$bare_kib")

# Windows' own DLLs: nothing else may be imported.
own='^(kernel32|user32|gdi32|advapi32|shell32|msvcrt|ntdll|ucrtbase|api-ms-win-.*)\.dll$'
imports() {
  local triplet=$1 exe=$2
  "$triplet-objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u | paste -sd' '
}
size_row() {
  local label=$1 triplet=$2 exe=$3 size dlls foreign
  size=$(stat -c %s "$exe")
  dlls=$(imports "$triplet" "$exe")
  foreign=$(tr ' ' '\n' <<<"$dlls" | grep -Ev "$own" || true)
  local ok=met
  if [ "$size" -gt 262144 ] || [ -n "$foreign" ]; then ok=MISSED; fi
  printf '%s|%s|%s|%s\n' "$label" "$size" "$dlls" "$ok"
}
row32=$(size_row win32 i686-w64-mingw32 "$exe32")
row64=$(size_row win64 x86_64-w64-mingw32 "$exe64")

printf '\n| Measure (median of %s runs, under Wine) | Keelwright | bare window | ratio | target | result |\n' "$n"
printf '|---|---|---|---|---|---|\n'
printf '| start-up until visible and idle | %s ms | %s ms | %s | <= 1.10 | %s |\n' "$kw_ms" "$bare_ms" "$start_ratio" "$(verdict "$start_ratio" 1.10)"
printf '| peak working set when idle | %s KiB | %s KiB | %s | <= 1.20 | %s |\n' "$kw_kib" "$bare_kib" "$mem_ratio" "$(verdict "$mem_ratio" 1.20)"
printf '\n| Executable | size | imports | target (<= 256 KiB, Windows DLLs only) |\n|---|---|---|---|\n'
for row in "$row32" "$row64"; do
  IFS='|' read -r label size dlls ok <<<"$row"
  printf '| %s | %s bytes (%s KiB) | %s | %s |\n' "$label" "$size" "$((size / 1024))" "$dlls" "$ok"
done

json_exe() {
  IFS='|' read -r label size dlls ok <<<"$1"
  local list
  list=$(tr ' ' '\n' <<<"$dlls" | sed 's/.*/"&"/' | paste -sd,)
  printf '"%s": {"bytes": %s, "imports": [%s], "target_met": %s}' "$label" "$size" "$list" \
    "$([ "$ok" = met ] && echo true || echo false)"
}
mkdir -p build
cat >build/bench.json <<JSON
{
  "runs": $n,
  "startup_ms": {"keelwright": $kw_ms, "bare": $bare_ms, "ratio": $start_ratio, "target": 1.10},
  "peak_working_set_kib": {"keelwright": $kw_kib, "bare": $bare_kib, "ratio": $mem_ratio, "target": 1.20},
  "executables": {$(json_exe "$row32"), $(json_exe "$row64")}
}
JSON
echo
echo "Written: build/bench.json"
