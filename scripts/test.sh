#!/usr/bin/env bash
# Everything the tests need, on a fresh machine: missing packages, a build with warnings as
# errors, every test, the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer,
# and a bounded run of every fuzz target.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
jobs=$(nproc)

bash scripts/install-deps.sh
bash scripts/check-layers.sh

summary=()
run_ctest() {
  local dir=$1; shift
  local log
  log=$(mktemp)
  set +e
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@" 2>&1 | tee "$log"
  local status=${PIPESTATUS[0]}
  set -e
  summary+=("$(grep -E 'tests passed, [0-9]+ tests failed out of' "$log" | tail -n 1)")
  rm -f "$log"
  return "$status"
}

echo "== build (warnings are errors)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAMPDF_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
echo "== tests"
run_ctest build

echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DZAMPDF_WERROR=ON -DZAMPDF_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_ctest build-asan -L unit

echo "== fuzz targets, bounded runs"
bash fuzz/run --brief

passed=0 failed=0
for line in "${summary[@]}"; do
  [[ "$line" =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]] || continue
  failed=$((failed + BASH_REMATCH[1]))
  passed=$((passed + BASH_REMATCH[2] - BASH_REMATCH[1]))
done
echo "tests: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
