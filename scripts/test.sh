#!/usr/bin/env bash
# Every test of the project, after `make build`: each step runs even when an earlier one
# failed, and the last line counts the steps that passed and failed.
set -uo pipefail
cd "$(dirname "$0")/.."

passed=0
failed=0
failures=()
step() {
  local name=$1
  shift
  echo
  echo "== $name"
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    failures+=("$name")
  fi
}

step "native tests (AddressSanitizer, UBSan)" ctest --preset native --no-tests=error
# A group that fails is run once more: once in many runs a Wine process ended at once, with no
# output and before the test program started. A real fault fails both tries.
step "Windows tests under Wine (64-bit build)" \
  bash scripts/wine-session.sh ctest --preset win64 --no-tests=error --repeat until-pass:2
step "fuzzing, a few seconds a target" bash scripts/fuzz.sh short
step "reproducible release" bash scripts/repro-check.sh
step "formatting (clang-format)" bash -c 'git ls-files "*.cpp" "*.h" | xargs clang-format --dry-run -Werror'

echo
[ "$failed" -gt 0 ] && printf 'failed: %s\n' "${failures[@]}"
echo "test steps: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
