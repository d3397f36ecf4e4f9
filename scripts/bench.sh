#!/usr/bin/env bash
# The benchmark: each build of Keelwright beside two yardsticks of its own bitness, compiler and
# flags, all alternated in one run under Wine (a 64-bit prefix with its 32-bit half):
#   same window  Keelwright's window, controls, fonts and resources with none of its logic
#                (bench/same_window.cpp): the floor that the window itself sets, and the
#                yardstick of the targets;
#   empty window one bare window (bench/bare.cpp): what any window program costs.
# Then the size and imports of both builds, and the five largest contributors to each program
# (scripts/size-report.sh). Prints tables and writes build/bench.json. Targets are reported,
# never asserted.
#
# RUNS (default 151) is the number of measured runs of each program. Where this machine's kernel
# runs no 32-bit programs, only the 64-bit build is measured, and the script says why.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${RUNS:-151}
builds=(win32 win64)
if ! reason=$(bash scripts/runs-32bit.sh); then
  echo "The 32-bit build is not measured: $reason"
  builds=(win64)
fi
driver=build/win64/bench/startup.exe
programs=()
for b in "${builds[@]}"; do
  for f in "build/$b/app/Keelwright.exe" "build/$b/bench/same_window.exe" "build/$b/bench/bare.exe"; do
    [ -f "$f" ] || { echo "missing $f: run 'make build' first" >&2; exit 1; }
  done
  programs+=("keelwright-$b=build/$b/app/Keelwright.exe"
    "same-$b=build/$b/bench/same_window.exe" "bare-$b=build/$b/bench/bare.exe")
done
[ -f "$driver" ] || { echo "missing $driver: run 'make build' first" >&2; exit 1; }

echo "Measuring ${#programs[@]} programs, $runs runs each, alternated (about $((${#programs[@]} * (runs + 1) / 2 / 60 + 1)) minutes)"
out=$(bash scripts/wine-session.sh cmake/wine-run.sh 64 "$driver" "$runs" "${programs[@]}")
field() { sed -n "s/^$1 .*$2=\([0-9.,]*\).*/\1/p" <<<"$out"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }'; }
verdict() { awk -v r="$1" -v t="$2" 'BEGIN { print (r <= t ? "met" : "MISSED") }'; }
# How far apart two figures are, in per cent of their mean.
apart() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (a + b > 0 ? 200 * (a > b ? a - b : b - a) / (a + b) : 0) }'; }
# The start-up medians of the first and the second half of a program's runs: "first second".
halves() {
  awk -v s="$(field "$1" samples_ms)" '
    function median(lo, hi,   m, i, j, t, v) {
      m = 0
      for (i = lo; i <= hi; i++) v[++m] = x[i]
      for (i = 2; i <= m; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
      return m % 2 ? v[(m + 1) / 2] : (v[m / 2] + v[m / 2 + 1]) / 2
    }
    BEGIN { n = split(s, x, ","); h = int(n / 2); printf "%.1f %.1f", median(1, h), median(h + 1, n) }'
}
# The median over the rounds of the ratio of two programs' start-ups in the same round, which
# a slow change of the machine's load affects less than the ratio of the medians.
paired() {
  awk -v a="$(field "$1" samples_ms)" -v b="$(field "$2" samples_ms)" '
    BEGIN {
      n = split(a, x, ","); split(b, y, ",")
      for (i = 1; i <= n; i++) r[i] = x[i] / y[i]
      for (i = 2; i <= n; i++) for (j = i; j > 1 && r[j - 1] > r[j]; j--) { t = r[j]; r[j] = r[j - 1]; r[j - 1] = t }
      printf "%.3f", (n % 2 ? r[(n + 1) / 2] : (r[n / 2] + r[n / 2 + 1]) / 2)
    }'
}
target=1.05

# Windows' own DLLs: nothing else may be imported.
own='^(kernel32|user32|gdi32|advapi32|shell32|msvcrt|ntdll|ucrtbase|api-ms-win-.*)\.dll$'
triplet() { [ "$1" = win32 ] && echo i686-w64-mingw32 || echo x86_64-w64-mingw32; }
imports() {
  "$(triplet "$1")-objdump" -p "$2" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' |
    sort -u | paste -sd' '
}

n=$(field "keelwright-${builds[0]}" runs)
measures=""
halves=""
sizes=""
json=""
for b in "${builds[@]}"; do
  exe=build/$b/app/Keelwright.exe
  kw_ms=$(field "keelwright-$b" startup_ms)
  same_ms=$(field "same-$b" startup_ms)
  bare_ms=$(field "bare-$b" startup_ms)
  kw_kib=$(field "keelwright-$b" peak_kib)
  same_kib=$(field "same-$b" peak_kib)
  bare_kib=$(field "bare-$b" peak_kib)
  start_same=$(ratio "$kw_ms" "$same_ms")
  mem_same=$(ratio "$kw_kib" "$same_kib")
  start_bare=$(ratio "$kw_ms" "$bare_ms")
  mem_bare=$(ratio "$kw_kib" "$bare_kib")

  # How far the start-up medians can be trusted: the median of each half of the runs, the ratio
  # to the same window in each half, and the median of the ratios of the rounds.
  read -r kw_h1 kw_h2 <<<"$(halves "keelwright-$b")"
  read -r same_h1 same_h2 <<<"$(halves "same-$b")"
  read -r bare_h1 bare_h2 <<<"$(halves "bare-$b")"
  r1=$(ratio "$kw_h1" "$same_h1")
  r2=$(ratio "$kw_h2" "$same_h2")
  start_same_paired=$(paired "keelwright-$b" "same-$b")
  start_bare_paired=$(paired "keelwright-$b" "bare-$b")

  size=$(stat -c %s "$exe")
  dlls=$(imports "$b" "$exe")
  foreign=$(tr ' ' '\n' <<<"$dlls" | grep -Ev "$own" || true)
  size_ok=met
  if [ "$size" -gt 131072 ] || [ -n "$foreign" ]; then size_ok=MISSED; fi

  measures+=$(printf '| %s | start-up until visible and idle | %s ms | %s ms | %s | <= %s | %s | %s ms | %s |' \
    "$b" "$kw_ms" "$same_ms" "$start_same" "$target" "$(verdict "$start_same" "$target")" "$bare_ms" "$start_bare")$'\n'
  measures+=$(printf '| %s | peak working set when idle | %s KiB | %s KiB | %s | <= %s | %s | %s KiB | %s |' \
    "$b" "$kw_kib" "$same_kib" "$mem_same" "$target" "$(verdict "$mem_same" "$target")" "$bare_kib" "$mem_bare")$'\n'
  halves+=$(printf '| %s | %s / %s ms (%s %%) | %s / %s ms (%s %%) | %s / %s ms (%s %%) | %s / %s (%s %%) | %s | %s |' \
    "$b" "$kw_h1" "$kw_h2" "$(apart "$kw_h1" "$kw_h2")" "$same_h1" "$same_h2" "$(apart "$same_h1" "$same_h2")" \
    "$bare_h1" "$bare_h2" "$(apart "$bare_h1" "$bare_h2")" "$r1" "$r2" "$(apart "$r1" "$r2")" \
    "$start_same_paired" "$start_bare_paired")$'\n'
  sizes+=$(printf '| %s | %s bytes (%s KiB) | %s | %s |' "$b" "$size" "$((size / 1024))" "$dlls" "$size_ok")$'\n'

  list=$(tr ' ' '\n' <<<"$dlls" | sed 's/.*/"&"/' | paste -sd,)
  [ -n "$json" ] && json+=$',\n'
  json+=$(
    cat <<JSON
    "$b": {
      "startup_ms": {"keelwright": $kw_ms, "bare": $bare_ms, "ratio": $start_bare, "median_of_round_ratios": $start_bare_paired},
      "peak_working_set_kib": {"keelwright": $kw_kib, "bare": $bare_kib, "ratio": $mem_bare},
      "same_window": {
        "startup_ms": {"keelwright": $kw_ms, "same_window": $same_ms, "ratio": $start_same, "target": $target,
                       "halves": {"keelwright": [$kw_h1, $kw_h2], "same_window": [$same_h1, $same_h2], "ratio": [$r1, $r2]},
                       "median_of_round_ratios": $start_same_paired},
        "peak_working_set_kib": {"keelwright": $kw_kib, "same_window": $same_kib, "ratio": $mem_same, "target": $target}
      },
      "bytes": $size, "imports": [$list], "size_and_imports_target_met": $([ "$size_ok" = met ] && echo true || echo false)
    }
JSON
  )
done

printf '\n| Build | Measure (median of %s runs, under Wine) | Keelwright | same window | ratio | target | result | empty window | ratio |\n' "$n"
printf '|---|---|---|---|---|---|---|---|---|\n%s' "$measures"
printf '\nHow stable: start-up medians of the first and the second half of the runs (how far apart, in per cent of their mean), and the median of the ratios of each round\n'
printf '\n| Build | Keelwright | same window | empty window | Keelwright / same window | per round: / same window | per round: / empty window |\n'
printf '|---|---|---|---|---|---|---|\n%s' "$halves"
printf '\n| Executable | size | imports | target (<= 128 KiB, Windows DLLs only) |\n|---|---|---|---|\n%s' "$sizes"
echo
bash scripts/size-report.sh "${builds[@]}"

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
