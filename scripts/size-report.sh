#!/usr/bin/env bash
# The size of each built Keelwright.exe and, from the link map that the build writes beside it
# (app/Keelwright.map), the five largest contributors: object files and archive members, by the
# summed sizes of their sections in the program (uninitialised data and debug sections, which
# take no room in the file, left out). Builds that are missing are skipped, saying so.
#
# Usage: scripts/size-report.sh [--markdown] [PRESET...]   (default presets: win32 win64)
# --markdown prints one table row per build: | build | size | five largest contributors |.
set -euo pipefail
cd "$(dirname "$0")/.."

markdown=0
if [ "${1:-}" = --markdown ]; then
  markdown=1
  shift
fi
[ $# -gt 0 ] || set -- win32 win64

# Prints "bytes name" for each contributor of a GNU ld map, largest first.
contributors() {
  awk '
    function hex(s, i, v) {
      v = 0
      s = tolower(s)
      sub(/^0x/, "", s)
      for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
      return v
    }
    # An archive member as archive(member), an object by its file name; the program'"'"'s own
    # objects (CMake archives them as objects.a) and the link-time optimiser'"'"'s by what they are.
    function add(file, size, name, archive, member) {
      if (file ~ /\.ltrans[0-9]*\.ltrans\.o$/) {
        name = "own code after link-time optimisation"
      } else if (file ~ /\(.*\)$/) {
        archive = file
        sub(/\(.*$/, "", archive)
        sub(/^.*\//, "", archive)
        member = file
        sub(/^[^(]*\(/, "", member)
        sub(/\)$/, "", member)
        name = archive == "objects.a" ? member : archive "(" member ")"
      } else if (file == "dll stuff") {
        name = "made by the linker"
      } else {
        name = file
        sub(/^.*\//, "", name)
      }
      total[name] += size
    }
    /^Linker script and memory map/ { inmap = 1; next }
    !inmap { next }
    /^[.A-Za-z_]/ { output = $1; pending = ""; next }
    {
      if (output == "" || output ~ /^\.(bss|stab|debug|zdebug)/) next
      file = ""
      if ($1 ~ /^\./ && NF == 1) { pending = $1; next }
      if ($1 ~ /^\./ && $2 ~ /^0x/ && $3 ~ /^0x/ && NF >= 4) { size = $3; first = 4 }
      else if (pending != "" && $1 ~ /^0x/ && $2 ~ /^0x/ && NF >= 3) { size = $2; first = 3 }
      else { pending = ""; next }
      for (i = first; i <= NF; i++) file = file (i > first ? " " : "") $i
      add(file, hex(size))
      pending = ""
    }
    END { for (name in total) if (total[name] > 0) printf "%d %s\n", total[name], name }
  ' "$1" | sort -k1,1nr -k2
}

kib() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1024 }'; }

if [ $markdown -eq 1 ]; then
  printf '| Build | size | five largest contributors (KiB, from the link map) |\n|---|---|---|\n'
fi
for preset in "$@"; do
  exe=build/$preset/app/Keelwright.exe
  map=build/$preset/app/Keelwright.map
  if [ ! -f "$exe" ] || [ ! -f "$map" ]; then
    echo "$preset: not built ($exe or its link map is missing)"
    continue
  fi
  size=$(stat -c %s "$exe")
  top=$(contributors "$map" | head -5)
  if [ $markdown -eq 1 ]; then
    list=$(while read -r bytes name; do printf '%s %s, ' "$name" "$(kib "$bytes")"; done <<<"$top")
    printf '| %s | %s bytes (%s KiB) | %s |\n' "$preset" "$size" "$(kib "$size")" "${list%, }"
  else
    printf '%s: %s bytes (%s KiB); largest contributors:\n' "$exe" "$size" "$(kib "$size")"
    while read -r bytes name; do
      printf '  %6s KiB  %s\n' "$(kib "$bytes")" "$name"
    done <<<"$top"
  fi
done
