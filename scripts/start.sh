#!/usr/bin/env bash
# Builds the program alone (no tests, no benchmarks) and opens its main window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARNEL_TESTS=OFF -DVARNEL_BENCH=OFF \
  >/dev/null
cmake --build build -j "$(nproc)" --target varnel
exec build/qt/varnel
