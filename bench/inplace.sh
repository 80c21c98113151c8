#!/usr/bin/env bash
# Whole-process benchmark of the in-place conversion: converts a 256 MiB program text with each
# command, alternating with "dd bs=64k conv=fsync" plus "mv" of the same file (the cost of merely
# rewriting it safely), and prints the median time ratio and the peak memory of each command for
# that file and for a 1 KiB one.
# Usage: bench/inplace.sh [BUILD_DIR] [RUNS]   (BUILD_DIR defaults to build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-7}
size_mib=${VARNEL_BENCH_MIB:-256}
work=$(mktemp -d "${TMPDIR:-/tmp}/varnel-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Program text: lines of 5 to 40 characters, about 10% symbol bytes, CAT newline symbols.
python3 - "$work/cat.txt" "$size_mib" <<'PY'
import random, sys
random.seed(7)
symbols = [135, 165, 154, 172, 174, 175, 187, 163, 164, 226, 252, 157, 130]
lines = []
for _ in range(4096):
    n = random.randint(5, 40)
    lines.append(bytes(random.choice(symbols) if random.random() < 0.1 else
                       random.randint(32, 126) for _ in range(n)) + b"\xb7\r\n")
block = b"".join(lines)
target = int(sys.argv[2]) << 20
with open(sys.argv[1], "wb") as f:
    written = 0
    while written < target:
        part = block[: target - written]
        f.write(part)
        written += len(part)
PY
"$build/cli/cat2fxi" <"$work/cat.txt" >"$work/fxi.txt"
head -c 1024 "$work/cat.txt" >"$work/small-cat.txt"
head -c 1024 "$work/fxi.txt" >"$work/small-fxi.txt"

seconds() { # command... ; prints the wall time of the command
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
copy_safely() { dd if="$1" of="$1.tmp" bs=64k conv=fsync status=none && mv "$1.tmp" "$1"; }
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
peak_kib() { # file, command; peak resident memory of converting a copy of file
  cp "$1" "$work/peak.txt"
  /usr/bin/time -f %M "$2" "$work/peak.txt" 2>&1 >/dev/null | tail -n 1
}

for direction in cat2fxi fxi2cat; do
  source_file=$work/${direction%2*}.txt
  ratios=()
  for ((i = 0; i < runs; i++)); do
    cp "$source_file" "$work/run.txt"; sync
    ours=$(seconds "$build/cli/$direction" "$work/run.txt")
    cp "$source_file" "$work/run.txt"; sync
    base=$(seconds copy_safely "$work/run.txt")
    ratios+=("$(echo "$ours / $base" | bc -l)")
    printf '  %s run %d: %.3f s, dd+mv %.3f s\n' "$direction" "$i" "$ours" "$base"
  done
  ratio=$(printf '%s\n' "${ratios[@]}" | median)
  big=$(peak_kib "$source_file" "$build/cli/$direction")
  small=$(peak_kib "$work/small-${direction%2*}.txt" "$build/cli/$direction")
  printf '%s: median ratio %.3f (target <= 1.25); peak memory %d KiB for %d MiB, %d KiB for 1 KiB (difference %d KiB, target <= 1024)\n' \
    "$direction" "$ratio" "$big" "$size_mib" "$small" $((big - small))
done
