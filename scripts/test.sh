#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, the same tests under AddressSanitizer
# and UndefinedBehaviorSanitizer, a short fuzzing run of the streaming conversion, and the Windows
# edition cross-built and tested under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --test

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

configure() { # folder, extra cmake options...
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DVARNEL_WERROR=ON "$@" >/dev/null
}
build() { # folder, extra cmake options...
  configure "$@"
  cmake --build "$1" -j "$jobs"
}

echo "== source layout (clang-format)"
git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format --dry-run -Werror

passed=0
run_tests() { # build folder; adds the tests it ran to passed, stops at a failure
  local log
  log=$(mktemp)
  ctest --test-dir "$1" -j "$jobs" --output-on-failure | tee "$log"
  passed=$((passed + $(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' "$log")))
  rm -f "$log"
}

echo "== build and test"
build build -DCMAKE_BUILD_TYPE=Release -DVARNEL_TESTS=ON -DVARNEL_BENCH=ON
run_tests build

echo "== Debian package"
bash tests/check_package.sh build

echo "== configure without GoogleTest and Google Benchmark"
plain=$(cmake -S . -B build-plain -G Ninja -DVARNEL_BENCH=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=TRUE \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=TRUE)
grep 'GoogleTest not found' <<<"$plain" && grep 'Google Benchmark not found' <<<"$plain"

echo "== build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVARNEL_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_tests build-sanitize

echo "== fuzz the streaming conversion"
configure build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DVARNEL_FUZZ=ON -DVARNEL_GUI=OFF -DVARNEL_TESTS=ON
cmake --build build-fuzz -j "$jobs" --target fuzz_translate
mkdir -p build-fuzz/corpus
build-fuzz/tests/fuzz_translate -max_total_time="${VARNEL_FUZZ_SECONDS:-30}" -max_len=4096 \
  build-fuzz/corpus 2>&1 | tail -n 3
echo "== cross-build for Windows and test under Wine"
log=$(mktemp)
bash scripts/build-windows.sh | tee "$log"
passed=$((passed + $(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' "$log")))
rm -f "$log"
echo "tests: $passed passed, 0 failed"
