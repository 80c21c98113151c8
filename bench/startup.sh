#!/usr/bin/env bash
# Start-up time: from launch to the main window on screen (mapped and drawn), for varnel and for
# the least Qt Widgets program with a window of seven buttons, measured alternately under a
# virtual X server. Prints the medians and their ratio.
# Usage: bench/startup.sh [BUILD_DIR] [RUNS]   (the build needs -DVARNEL_BENCH=ON)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-21}

display=:$((200 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
unset QT_QPA_PLATFORM

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
timer=$build/bench/launch_timer
# One run of each first, so that both start from warm caches.
"$timer" "Varnel v2" "$build/qt/varnel" >/dev/null 2>&1
"$timer" "Seven buttons" "$build/bench/minimal_window" >/dev/null 2>&1
ours=()
least=()
for ((i = 0; i < runs; i++)); do
  ours+=("$("$timer" "Varnel v2" "$build/qt/varnel" 2>/dev/null)")
  least+=("$("$timer" "Seven buttons" "$build/bench/minimal_window" 2>/dev/null)")
done
report() { # what, column
  local a b
  a=$(printf '%s\n' "${ours[@]}" | cut -d' ' -f"$2" | median)
  b=$(printf '%s\n' "${least[@]}" | cut -d' ' -f"$2" | median)
  printf '%s: varnel %.1f ms, seven buttons %.1f ms (medians of %d), ratio %.3f\n' \
    "$1" "$a" "$b" "$runs" "$(echo "$a / $b" | bc -l)"
}
report "to the window mapped" 1
report "to the window drawn (on screen; target ratio <= 1.1)" 2
