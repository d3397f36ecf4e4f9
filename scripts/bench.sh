#!/usr/bin/env bash
# The benchmark: each build of Keelwright beside a bare one-window program of its own bitness,
# compiler and flags, all four alternated in one run under Wine (a 64-bit prefix with its
# 32-bit half); then the size and imports of both builds. Prints a table and writes
# build/bench.json. Targets are reported, never asserted.
#
# Where this machine's kernel runs no 32-bit programs, only the 64-bit build is measured, and
# the script says why.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${RUNS:-15}
builds=(win32 win64)
if ! reason=$(bash scripts/runs-32bit.sh); then
  echo "The 32-bit build is not measured: $reason"
  builds=(win64)
fi
driver=build/win64/bench/startup.exe
programs=()
for b in "${builds[@]}"; do
  for f in "build/$b/app/Keelwright.exe" "build/$b/bench/bare.exe"; do
    [ -f "$f" ] || { echo "missing $f: run 'make build' first" >&2; exit 1; }
  done
  programs+=("keelwright-$b=build/$b/app/Keelwright.exe" "bare-$b=build/$b/bench/bare.exe")
done
[ -f "$driver" ] || { echo "missing $driver: run 'make build' first" >&2; exit 1; }

out=$(bash scripts/wine-session.sh cmake/wine-run.sh 64 "$driver" "$runs" "${programs[@]}")
field() { sed -n "s/^$1 .*$2=\([0-9.]*\).*/\1/p" <<<"$out"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }'; }
verdict() { awk -v r="$1" -v t="$2" 'BEGIN { print (r <= t ? "met" : "MISSED") }'; }

# Windows' own DLLs: nothing else may be imported.
own='^(kernel32|user32|gdi32|advapi32|shell32|msvcrt|ntdll|ucrtbase|api-ms-win-.*)\.dll$'
triplet() { [ "$1" = win32 ] && echo i686-w64-mingw32 || echo x86_64-w64-mingw32; }
imports() {
  "$(triplet "$1")-objdump" -p "$2" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' |
    sort -u | paste -sd' '
}

n=$(field "keelwright-${builds[0]}" runs)
measures=""
sizes=""
json=""
for b in "${builds[@]}"; do
  exe=build/$b/app/Keelwright.exe
  kw_ms=$(field "keelwright-$b" startup_ms)
  bare_ms=$(field "bare-$b" startup_ms)
  kw_kib=$(field "keelwright-$b" peak_kib)
  bare_kib=$(field "bare-$b" peak_kib)
  start_ratio=$(ratio "$kw_ms" "$bare_ms")
  mem_ratio=$(ratio "$kw_kib" "$bare_kib")
  size=$(stat -c %s "$exe")
  dlls=$(imports "$b" "$exe")
  foreign=$(tr ' ' '\n' <<<"$dlls" | grep -Ev "$own" || true)
  size_ok=met
  if [ "$size" -gt 262144 ] || [ -n "$foreign" ]; then size_ok=MISSED; fi

  measures+=$(printf '| %s | start-up until visible and idle | %s ms | %s ms | %s | <= 1.10 | %s |' \
    "$b" "$kw_ms" "$bare_ms" "$start_ratio" "$(verdict "$start_ratio" 1.10)")$'\n'
  measures+=$(printf '| %s | peak working set when idle | %s KiB | %s KiB | %s | <= 1.20 | %s |' \
    "$b" "$kw_kib" "$bare_kib" "$mem_ratio" "$(verdict "$mem_ratio" 1.20)")$'\n'
  sizes+=$(printf '| %s | %s bytes (%s KiB) | %s | %s |' "$b" "$size" "$((size / 1024))" "$dlls" "$size_ok")$'\n'

  list=$(tr ' ' '\n' <<<"$dlls" | sed 's/.*/"&"/' | paste -sd,)
  [ -n "$json" ] && json+=$',\n'
  json+=$(
    cat <<JSON
    "$b": {
      "startup_ms": {"keelwright": $kw_ms, "bare": $bare_ms, "ratio": $start_ratio, "target": 1.10},
      "peak_working_set_kib": {"keelwright": $kw_kib, "bare": $bare_kib, "ratio": $mem_ratio, "target": 1.20},
      "bytes": $size, "imports": [$list], "size_and_imports_target_met": $([ "$size_ok" = met ] && echo true || echo false)
    }
JSON
  )
done

printf '\n| Build | Measure (median of %s runs, under Wine) | Keelwright | bare window | ratio | target | result |\n' "$n"
printf '|---|---|---|---|---|---|---|\n%s' "$measures"
printf '\n| Executable | size | imports | target (<= 256 KiB, Windows DLLs only) |\n|---|---|---|---|\n%s' "$sizes"

mkdir -p build
cat >build/bench.json <<JSON
{
  "runs": $n,
  "builds": {
$json
  }
}
JSON
echo
echo "Written: build/bench.json"
