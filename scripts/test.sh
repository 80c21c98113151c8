#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, the same tests under AddressSanitizer
# and UndefinedBehaviorSanitizer, a short fuzzing run of the streaming conversion, and the Windows
# edition cross-built and tested under Wine. Each stage prints one line, and each skipped test its
# reason; a stage that fails prints its whole log. VARNEL_VERBOSE=1 prints every log as it goes.
# The logs stay in build-logs/.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
verbose=${VARNEL_VERBOSE:-0}
logs=$PWD/build-logs
rm -rf "$logs"
mkdir -p "$logs"

# Runs a command with its output in the log, and here too when verbose.
logged() { # log, command...
  local log=$1
  shift
  if [ "$verbose" = 1 ]; then
    "$@" 2>&1 | tee "$log"
    return "${PIPESTATUS[0]}"
  fi
  "$@" >"$log" 2>&1
}
# A stage: its log is kept as build-logs/NAME.log, and printed whole where it fails.
stage() { # name, command...
  local name=$1
  shift
  log="$logs/${name// /-}.log"
  if ! logged "$log" "$@"; then
    echo "== $name: FAILED"
    [ "$verbose" = 1 ] || cat "$log"
    echo "== $name: FAILED (log: $log)"
    exit 1
  fi
}

configure() { # folder, extra cmake options...
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DVARNEL_WERROR=ON "$@"
}
build() { # folder, extra cmake options...
  configure "$@" && cmake --build "$1" -j "$jobs"
}

passed=0
# The tests of a build folder, run by ctest: how many passed, and why each skipped one was.
tested() { # name, build folder, ctest's log
  local count skipped
  count=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' "$3")
  skipped=$(grep -c '(Skipped)$' "$3" || true)
  passed=$((passed + count))
  echo "== $1: $count passed, 0 failed, $skipped of them skipped"
  skip_reasons "$2/Testing/Temporary/LastTest.log"
}
# Each skipped test and the reason it gave, from ctest's full log.
skip_reasons() { # LastTest.log
  [ -f "$1" ] || return 0
  awk '/: Skipped$/ { getline reason; next_reason = reason }
       /^\[  SKIPPED \] .* \([0-9]+ ms\)$/ && next_reason != "" {
         name = $4; print "   skipped " name ": " next_reason; next_reason = "" }' "$1"
}
run_tests() { # name, build folder
  stage "$1" ctest --test-dir "$2" -j "$jobs" --output-on-failure
  tested "$1" "$2" "$log"
}

stage "packages" bash scripts/deps.sh --test
echo "== packages: ok"

stage "source layout" bash -c "git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format --dry-run -Werror"
echo "== source layout (clang-format): ok"

stage "build" build build -DCMAKE_BUILD_TYPE=Release -DVARNEL_TESTS=ON -DVARNEL_BENCH=ON
echo "== build: ok"
run_tests "tests" build

stage "Debian package" bash tests/check_package.sh build
echo "== Debian package: ok"

plain() {
  local out
  out=$(cmake -S . -B build-plain -G Ninja -DVARNEL_BENCH=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=TRUE -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=TRUE) || return 1
  echo "$out"
  grep 'GoogleTest not found' <<<"$out" && grep 'Google Benchmark not found' <<<"$out"
}
stage "configure without GoogleTest and Google Benchmark" plain
echo "== configure without GoogleTest and Google Benchmark: ok"

stage "sanitizers build" build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVARNEL_SANITIZE=ON
echo "== build with AddressSanitizer and UndefinedBehaviorSanitizer: ok"
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
run_tests "tests under the sanitizers" build-sanitize
unset ASAN_OPTIONS UBSAN_OPTIONS

fuzz() {
  configure build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DVARNEL_FUZZ=ON -DVARNEL_GUI=OFF -DVARNEL_TESTS=ON &&
    cmake --build build-fuzz -j "$jobs" --target fuzz_translate &&
    mkdir -p build-fuzz/corpus &&
    build-fuzz/tests/fuzz_translate -max_total_time="${VARNEL_FUZZ_SECONDS:-30}" -max_len=4096 \
    build-fuzz/corpus
}
stage "fuzz" fuzz
echo "== fuzz the streaming conversion: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$log" || echo done)"

stage "Windows" bash scripts/build-windows.sh
tested "Windows edition under Wine" build-windows "$log"
echo "tests: $passed passed, 0 failed"
