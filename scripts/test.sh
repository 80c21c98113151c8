#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, the same tests under AddressSanitizer
# and UndefinedBehaviorSanitizer, and a short fuzzing run of the streaming conversion.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

build() { # folder, extra cmake options...
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DVARNEL_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

echo "== build and test"
build build -DCMAKE_BUILD_TYPE=Release -DVARNEL_BENCH=ON
ctest --test-dir build -j "$jobs" --output-on-failure

echo "== build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVARNEL_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize -j "$jobs" --output-on-failure

echo "== fuzz the streaming conversion"
build build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DVARNEL_FUZZ=ON -DVARNEL_GUI=OFF -DVARNEL_TESTS=ON
mkdir -p build-fuzz/corpus
build-fuzz/tests/fuzz_translate -max_total_time="${VARNEL_FUZZ_SECONDS:-30}" -max_len=4096 \
  build-fuzz/corpus 2>&1 | tail -n 3
