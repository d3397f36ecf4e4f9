#!/usr/bin/env bash
# clang-format and clang-tidy over the whole tree. The portable code is checked with the
# native build's compile commands; the Windows code with the 64-bit build's, as clang sees it
# when told mingw's target and its C++ headers.
set -uo pipefail
cd "$(dirname "$0")/.."

status=0
mapfile -t sources < <(git ls-files '*.cpp' '*.h')

echo "== clang-format"
if clang-format --dry-run -Werror "${sources[@]}"; then
  echo "formatted: ${#sources[@]} files"
else
  status=1
fi

for preset in native win64; do
  [ -f "build/$preset/compile_commands.json" ] || cmake --preset "$preset" >/dev/null
done

# The files each build compiles, less third-party code.
compiled() {
  sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "build/$1/compile_commands.json" |
    grep -v '/googletest/' | sed "s|^$PWD/||" | sort -u
}

# Runs clang-tidy, showing only its findings; any finding fails the lint.
tidy() {
  local build=$1 log
  shift
  log=$(mktemp)
  clang-tidy -p "$build" --quiet "$@" >"$log" 2>/dev/null || status=1
  grep -E 'warning:|error:' "$log"
  rm -f "$log"
}

echo "== clang-tidy (portable code)"
mapfile -t native < <(compiled native)
tidy build/native "${native[@]}"

echo "== clang-tidy (Windows code)"
triplet=x86_64-w64-mingw32
extra=(--extra-arg=--target=$triplet)
# mingw's C++ headers; clang brings its own intrinsics and finds the Windows headers itself.
while read -r dir; do
  extra+=("--extra-arg=-isystem$dir")
done < <($triplet-g++-posix -E -x c++ -v - </dev/null 2>&1 |
  sed -n '/#include <...> search starts here:/,/End of search list./p' | grep '/c++' | sed 's/^ *//')
mapfile -t windows < <(compiled win64 | grep -vxF -f <(printf '%s\n' "${native[@]}"))
tidy build/win64 "${extra[@]}" "${windows[@]}"

[ "$status" -eq 0 ] && echo "lint: clean"
exit $status
