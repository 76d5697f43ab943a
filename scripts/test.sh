#!/usr/bin/env bash
# Everything the tests need, on a fresh machine: missing packages, a build with warnings as
# errors, every test, the unit tests and the interoperability tests that read other producers'
# files again under AddressSanitizer and UndefinedBehaviorSanitizer, and the brief fuzz runs (a
# fixed seed and run count for each target: the same work on every machine). Every stage runs
# and is reported whatever the others did; a stage whose build failed is reported as not run. The
# command fails at the end if any stage failed.
# Jobs follow the cores this process may use (nproc honours taskset and CPU affinity).
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
jobs=$(nproc)
logs=$top/build-logs
rm -rf "$logs"
mkdir -p "$logs"

declare -A outcome=()
order=()
summary=()

# stage NAME [--after STAGE] COMMAND...: runs COMMAND with its output shown and kept in
# build-logs/, and records the outcome with the counts the output ends with.
stage() {
  local name=$1
  shift
  local after=""
  if [[ ${1:-} == --after ]]; then
    after=$2
    shift 2
  fi
  order+=("$name")
  echo "== $name"
  if [[ -n $after && ${outcome[$after]:-} != passed ]]; then
    outcome[$name]="not run"
    summary+=("$name: NOT RUN ($after failed)")
    echo "not run: $after failed"
    return
  fi
  local log="$logs/${name//[^a-zA-Z0-9]/-}.log" start=$SECONDS
  "$@" 2>&1 | tee "$log"
  local status=${PIPESTATUS[0]}
  # The counts a stage ends with: CTest's and fuzz/run's last lines.
  local counts
  counts=$(grep -aE 'tests passed, [0-9]+ tests failed out of [0-9]+|^fuzz \(brief\): [0-9]+ targets passed' "$log" |
    tail -n 1 | sed -E 's/^[0-9]+% tests passed, ([0-9]+) tests failed out of ([0-9]+)/\2 tests, \1 failed/;
                        s/^fuzz \(brief\): ([0-9]+) targets passed, ([0-9]+) failed/\1 targets passed, \2 failed/')
  local took="$((SECONDS - start)) s"
  if [[ $status -eq 0 ]]; then
    outcome[$name]=passed
    summary+=("$name: passed${counts:+, $counts} ($took)")
  else
    outcome[$name]=failed
    summary+=("$name: FAILED with exit status $status${counts:+, $counts} ($took; log: ${log#$top/})")
  fi
}

# Every option at every configure: a reused build folder keeps whatever an earlier configure set.
options=(-DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DZAMPDF_WERROR=ON -DZAMPDF_TESTS=ON -DZAMPDF_FUZZ=OFF
         -DZAMPDF_BENCH=OFF)
build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" "${options[@]}" "$@" >"$logs/configure-$dir.log" 2>&1 || {
    cat "$logs/configure-$dir.log"
    return 1
  }
  cmake --build "$dir" -j "$jobs"
}

stage "packages" bash scripts/install-deps.sh
stage "layers" bash scripts/check-layers.sh
# Both builds keep line tables only (-g1): a backtrace still names the file and line of every
# frame, and the compiler takes a quarter less time than with the whole debugging information.
stage "build (warnings are errors)" build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAMPDF_SANITIZE=OFF \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
stage "tests" --after "build (warnings are errors)" ctest --test-dir build --output-on-failure -j "$jobs"
stage "build (sanitizers)" build build-asan -DCMAKE_BUILD_TYPE=Debug -DZAMPDF_SANITIZE=ON -DCMAKE_C_FLAGS_DEBUG=-g1 \
  -DCMAKE_CXX_FLAGS_DEBUG=-g1
sanitizers=(env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)
stage "unit tests (sanitizers)" --after "build (sanitizers)" "${sanitizers[@]}" \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -L unit
# The files of every producer that the interoperability tests read, read again through the
# sanitizer build of the driver.
stage "interop reading tests (sanitizers)" --after "build (sanitizers)" "${sanitizers[@]}" \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -L interop-read
stage "fuzz (brief)" bash fuzz/run --brief

echo "== summary ($jobs jobs)"
failed=0
for line in "${summary[@]}"; do echo "$line"; done
for name in "${order[@]}"; do [[ ${outcome[$name]} == passed ]] || failed=$((failed + 1)); done
if [[ $failed -ne 0 ]]; then
  echo "result: FAILED ($failed of ${#order[@]} stages)"
  exit 1
fi
echo "result: passed (${#order[@]} stages)"
