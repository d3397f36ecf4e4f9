#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ (clang, libFuzzer, AddressSanitizer, UBSan) in build/fuzz and
# runs each one over its committed corpus in fuzz/corpus/<target>/.
#
#   scripts/fuzz.sh short   about 5 seconds a target (part of make test)
#   scripts/fuzz.sh long    60 seconds a target (make fuzz)
#
# Inputs a run discovers go to a throwaway folder, never into fuzz/corpus/: libFuzzer writes
# into the first corpus folder it is given, so that one is the throwaway. Every target runs even
# after a finding; a finding's input is kept in build/fuzz/findings/<target>/, the end of its log
# is printed, and the script exits 1. Replay one with: build/fuzz/<target> <input file>
set -euo pipefail

cd "$(dirname "$0")/.."

case "${1:-}" in
  short) seconds=5 ;;
  long) seconds=60 ;;
  *)
    echo "usage: $0 short|long" >&2
    exit 2
    ;;
esac

targets=(filter strip_at_null parse_multi_file_name repair_folder)
build=build/fuzz

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ is missing (Debian packages clang and libclang-rt-dev)" >&2
  exit 1
fi
if ! clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a | grep -q /; then
  echo "fuzz: libFuzzer is missing (Debian package libclang-rt-dev)" >&2
  exit 1
fi

echo "== fuzz targets (libFuzzer, AddressSanitizer, UBSan), ${seconds}s each"
cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j2 >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=()
for target in "${targets[@]}"; do
  findings="$build/findings/$target"
  log="$build/logs/$target.log"
  mkdir -p "$scratch/$target" "$findings" "$(dirname "$log")"
  if "$build/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$scratch/$target" "fuzz/corpus/$target" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
    echo "   $target: ok, ${runs:-?} runs, ${cov:-cov: ?}"
  else
    echo "   $target: FINDING (log: $log)"
    grep -m 1 -A 12 -E 'invariant broken|runtime error|ERROR: (Address|Leak)Sanitizer|ERROR: libFuzzer' \
      "$log" || tail -n 20 "$log"
    grep 'Test unit written' "$log" || true
    failed+=("$target")
  fi
done

if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]}; inputs in $build/findings/" >&2
  exit 1
fi
