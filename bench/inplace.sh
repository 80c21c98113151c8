#!/usr/bin/env bash
# Whole-process benchmark of the in-place conversion. For program texts of 4 KiB, 16 MiB and
# 256 MiB, converts a freshly laid copy with each command, alternating with two ways of merely
# rewriting the file durably: "dd bs=64k conv=fsync" to a temporary file, "mv" and a sync of the
# folder, and bench/durable_copy, a static C program that does the same in one process. Prints the
# median times and the ratios against both, and the peak memory for 256 MiB against 1 KiB. Then
# many files of 4 KiB in one command (2000, 10 000 and 20 000, in files per second, and what a file
# costs among 20 000 against among 2000), alternating with durable_copy given the same files, which
# rewrites each durably in turn in one process (and with the reference build's cat2fxi); and
# 100 000 files, with those 2000 to 20 000, alternating with replace_floor, the floor of replacing
# them all (each written whole beside itself, one syncfs, the renames, one syncfs), wall and
# processor time (user + system) side by side, and what a file costs among 100 000. Then the
# byte loops in memory, one line for each kind the processor runs, with memcpy. Then converts
# 256 MiB of the program saved as UTF-8 and as UTF-16, each alternating with the same program as
# single-byte text, and prints the ratio of the two times. Last, the filter told to tell the
# encoding (--encoding=auto) on a file, alternating with the plain filter on the same file, and
# its peak memory on a pipe of 16 MiB and of 1 KiB.
# Usage: bench/inplace.sh [BUILD_DIR] [REFERENCE_BUILD_DIR]
#   BUILD_DIR defaults to build; with REFERENCE_BUILD_DIR, that build's commands take part in the
#   same alternation, and the ratio against them is printed too.
#   VARNEL_BENCH_RUNS="41 15 7" sets the number of runs for each size, VARNEL_BENCH_BATCH_RUNS=5
#   those of the many files; VARNEL_BENCH_MANY_ONLY=1 runs the many files alone.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
reference=${2:+$(realpath "$2")}
many_only=${VARNEL_BENCH_MANY_ONLY:-}
read -r -a runs <<<"${VARNEL_BENCH_RUNS:-41 15 7}"
sizes=(4096 $((16 << 20)) $((256 << 20)))
names=("4 KiB" "16 MiB" "256 MiB")
work=$(mktemp -d "${TMPDIR:-/tmp}/varnel-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Program text: lines of 5 to 40 characters, about 10% symbol bytes, CAT newline symbols.
python3 - "$work/cat.txt" $((256 << 20)) <<'PY'
import random, sys
random.seed(7)
symbols = [135, 165, 154, 172, 174, 175, 187, 163, 164, 226, 252, 157, 130]
lines = []
for _ in range(4096):
    n = random.randint(5, 40)
    lines.append(bytes(random.choice(symbols) if random.random() < 0.1 else
                       random.randint(32, 126) for _ in range(n)) + b"\xb7\r\n")
block = b"".join(lines)
target = int(sys.argv[2])
with open(sys.argv[1], "wb") as f:
    written = 0
    while written < target:
        part = block[: target - written]
        f.write(part)
        written += len(part)
PY
"$build/cli/cat2fxi" <"$work/cat.txt" >"$work/fxi.txt"

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
# Lays a new copy of source as run.txt, on the disk, then prints the seconds that command takes on
# it.
seconds() { # source, command...
  local source=$1 start end
  shift
  rm -f "$work/run.txt"
  cp "$source" "$work/run.txt"
  sync
  start=$EPOCHREALTIME
  "$@" "$work/run.txt" >/dev/null 2>"$work/errors" || { cat "$work/errors" >&2; return 1; }
  end=$EPOCHREALTIME
  echo "$end - $start" | bc -l
}
copy_with_dd() {
  dd if="$1" of="$1.tmp" bs=64k conv=fsync status=none && mv "$1.tmp" "$1" && sync "$(dirname "$1")"
}
peak_kib() { # file, command; peak resident memory of converting a copy of file
  cp "$1" "$work/peak.txt"
  /usr/bin/time -f %M "$2" "$work/peak.txt" 2>&1 >/dev/null | tail -n 1
}

echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores;" \
  "$(df -T "$work" | awk 'NR == 2 {print $2}') on $(df "$work" | awk 'NR == 2 {print $1}')"
directions=(cat2fxi fxi2cat)
[[ -z $many_only ]] || directions=()
for direction in "${directions[@]}"; do
  for s in 0 1 2; do
    head -c "${sizes[$s]}" "$work/${direction%2*}.txt" >"$work/source.txt"
    ours=() dd=() copy=() ref=()
    for ((i = 0; i < runs[s]; i++)); do
      ours+=("$(seconds "$work/source.txt" "$build/cli/$direction")")
      dd+=("$(seconds "$work/source.txt" copy_with_dd)")
      copy+=("$(seconds "$work/source.txt" "$build/bench/durable_copy")")
      if [[ -n $reference ]]; then
        ref+=("$(seconds "$work/source.txt" "$reference/cli/$direction")")
      fi
    done
    o=$(printf '%s\n' "${ours[@]}" | median)
    d=$(printf '%s\n' "${dd[@]}" | median)
    c=$(printf '%s\n' "${copy[@]}" | median)
    line=$(printf '%s %-7s: %.2f ms; dd+mv+sync %.2f ms (ratio %.3f), durable_copy %.2f ms (ratio %.3f)' \
      "$direction" "${names[$s]}" "$(echo "$o * 1000" | bc -l)" "$(echo "$d * 1000" | bc -l)" \
      "$(echo "$o / $d" | bc -l)" "$(echo "$c * 1000" | bc -l)" "$(echo "$o / $c" | bc -l)")
    if [[ -n $reference ]]; then
      r=$(printf '%s\n' "${ref[@]}" | median)
      line+=$(printf ', reference %.2f ms (ratio %.3f)' "$(echo "$r * 1000" | bc -l)" \
        "$(echo "$o / $r" | bc -l)")
    fi
    echo "$line, medians of ${runs[$s]}"
  done
  head -c 1024 "$work/${direction%2*}.txt" >"$work/small.txt"
  big=$(peak_kib "$work/${direction%2*}.txt" "$build/cli/$direction")
  small=$(peak_kib "$work/small.txt" "$build/cli/$direction")
  echo "$direction peak memory: $big KiB for 256 MiB, $small KiB for 1 KiB (difference $((big - small)) KiB)"
done

# Lays count new files of 4 KiB of program text in a folder of their own, on the disk (the text
# from its start again every 20 000 files), then prints the wall and the processor seconds (user +
# system) that command takes on all of them at once, named as in that folder: 100 000 names with
# the folder's in front would pass the limit of a command's arguments.
many_seconds() { # count, command...
  local count=$1 first
  shift
  rm -rf "$work/many"
  mkdir "$work/many"
  for ((first = 0; first < count; first += 20000)); do
    head -c $(((count - first < 20000 ? count - first : 20000) * 4096)) "$work/cat.txt" |
      split -b 4096 -a 5 --numeric-suffixes=$first - "$work/many/f"
  done
  sync
  (
    cd "$work/many"
    files=(f*)
    start=$EPOCHREALTIME
    /usr/bin/time -f '%U %S' -o "$work/times" "$@" "${files[@]}" >/dev/null 2>"$work/errors" ||
      { cat "$work/errors" >&2; exit 1; }
    end=$EPOCHREALTIME
    read -r user system <"$work/times"
    echo "$(echo "$end - $start" | bc -l) $(echo "$user + $system" | bc -l)"
  )
}
# The median wall and processor times of runs as many_seconds prints them, one a line.
medians() { # wall, processor
  local runs
  runs=$(cat)
  echo "$(cut -d ' ' -f 1 <<<"$runs" | median) $(cut -d ' ' -f 2 <<<"$runs" | median)"
}
# "W ms (processor P ms), F files/s" for the median wall and processor times W and P.
timed() { # count, wall, processor
  printf '%.0f ms (processor %.0f ms), %.0f files/s' "$(echo "$2 * 1000" | bc -l)" \
    "$(echo "$3 * 1000" | bc -l)" "$(echo "$1 / $2" | bc -l)"
}
batch_runs=${VARNEL_BENCH_BATCH_RUNS:-5}
declare -A per_file
for count in 2000 10000 20000 100000; do
  ours=() floor=() copy=() ref=()
  for ((i = 0; i < batch_runs; i++)); do
    ours+=("$(many_seconds $count "$build/cli/cat2fxi")")
    floor+=("$(many_seconds $count "$build/bench/replace_floor")")
    if ((count <= 20000)); then # a durable rewrite of each in turn: 100 000 would take minutes
      copy+=("$(many_seconds $count "$build/bench/durable_copy")")
    fi
    if [[ -n $reference ]]; then
      ref+=("$(many_seconds $count "$reference/cli/cat2fxi")")
    fi
  done
  read -r o op < <(printf '%s\n' "${ours[@]}" | medians)
  read -r f fp < <(printf '%s\n' "${floor[@]}" | medians)
  line=$(printf 'cat2fxi %6d files of 4 KiB: %s; replace_floor %s (ratio %.3f)' $count \
    "$(timed $count "$o" "$op")" "$(timed $count "$f" "$fp")" "$(echo "$o / $f" | bc -l)")
  if ((${#copy[@]} > 0)); then
    read -r c cp < <(printf '%s\n' "${copy[@]}" | medians)
    line+=$(printf '; durable_copy %s (ratio %.3f)' "$(timed $count "$c" "$cp")" \
      "$(echo "$o / $c" | bc -l)")
  fi
  if [[ -n $reference ]]; then
    read -r r rp < <(printf '%s\n' "${ref[@]}" | medians)
    line+=$(printf '; reference %s (ratio %.3f, processor %.3f)' "$(timed $count "$r" "$rp")" \
      "$(echo "$o / $r" | bc -l)" "$(echo "$op / $rp" | bc -l)")
  fi
  echo "$line, medians of $batch_runs"
  per_file[$count]=$(echo "$o / $count" | bc -l)
done
for count in 20000 100000; do
  printf 'cat2fxi a file among %d: %.1f us, among 2000: %.1f us (ratio %.3f)\n' $count \
    "$(echo "${per_file[$count]} * 1000000" | bc -l)" "$(echo "${per_file[2000]} * 1000000" | bc -l)" \
    "$(echo "${per_file[$count]} / ${per_file[2000]}" | bc -l)"
done
if [[ -n $many_only ]]; then
  echo "targets: 100 000 files at most 1.2 x replace_floor, 2000 files at most 0.4 x durable_copy;" \
    "a file among 20 000 at most 1.15 x and among 100 000 at most 1.05 x one among 2000"
  exit 0
fi

# The byte loops in memory: GB/s of each kind, in each direction, and of memcpy; the text in UTF-8
# and UTF-16 converted in memory with the vector steps for characters and without.
"$build/bench/bench_loops" --benchmark_format=json --benchmark_min_time=0.5 \
  >"$work/loops.json" 2>/dev/null
python3 - "$work/loops.json" <<'PY'
import json, sys
speed = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if "error_occurred" not in b:
        speed[b["name"].split("/")[0], b.get("label", "")] = b["bytes_per_second"] / 1e9
memcpy = speed["Memcpy", ""]
for name, kind in speed:
    if name == "CatToFxi":
        print(f"loops {kind:10}: CAT to FXI {speed[name, kind]:.2f} GB/s,",
              f"FXI to CAT {speed['FxiToCat', kind]:.2f} GB/s; memcpy {memcpy:.2f} GB/s")
    if name == "Characters":
        print(f"characters {kind:14}: CAT to FXI in memory {speed[name, kind]:.2f} GB/s of text")
PY

# The program as an editor saves it in UTF-8 (the bytes that Windows-1252 leaves undefined as
# U+0080 to U+009F), 256 MiB of whole lines, the same lines in UTF-16 with a mark, and as
# single-byte text.
python3 - "$work" <<'PY'
import codecs, sys
codecs.register_error("own", lambda e: (chr(e.object[e.start]), e.start + 1))
codecs.register_error("ownback", lambda e: (bytes([ord(e.object[e.start])]), e.start + 1))
for name in ("cat", "fxi"):
    utf8 = open(f"{sys.argv[1]}/{name}.txt", "rb").read().decode("cp1252", "own").encode()
    utf8 = utf8[: utf8.rindex(b"\n", 0, 256 << 20) + 1]
    open(f"{sys.argv[1]}/{name}-utf8.txt", "wb").write(utf8)
    open(f"{sys.argv[1]}/{name}-single.txt", "wb").write(utf8.decode().encode("cp1252", "ownback"))
    open(f"{sys.argv[1]}/{name}-utf16.txt", "wb").write(b"\xff\xfe" + utf8.decode().encode("utf-16-le"))
PY
for direction in cat2fxi fxi2cat; do
  for encoding in utf8 utf16; do
    chars=() single=()
    for ((i = 0; i < runs[2]; i++)); do
      chars+=("$(seconds "$work/${direction%2*}-$encoding.txt" "$build/cli/$direction")")
      single+=("$(seconds "$work/${direction%2*}-single.txt" "$build/cli/$direction")")
    done
    u=$(printf '%s\n' "${chars[@]}" | median)
    b=$(printf '%s\n' "${single[@]}" | median)
    printf '%s %s %s MiB: %.2f ms; as single-byte text (%s MiB) %.2f ms (ratio %.3f), medians of %s\n' \
      "$direction" "$encoding" "$(($(stat -c %s "$work/${direction%2*}-$encoding.txt") >> 20))" \
      "$(echo "$u * 1000" | bc -l)" "$(($(stat -c %s "$work/${direction%2*}-single.txt") >> 20))" \
      "$(echo "$b * 1000" | bc -l)" "$(echo "$u / $b" | bc -l)" "${runs[2]}"
  done
done

# The filter, told to tell the encoding, on a file: it checks the file, goes back and converts it.
filter_seconds() { # file, options...
  local file=$1 start end
  shift
  start=$EPOCHREALTIME
  "$build/cli/cat2fxi" "$@" <"$file" >/dev/null
  end=$EPOCHREALTIME
  echo "$end - $start" | bc -l
}
for encoding in utf8 single; do
  auto=() plain=()
  for ((i = 0; i < runs[2]; i++)); do
    auto+=("$(filter_seconds "$work/cat-$encoding.txt" --encoding=auto)")
    plain+=("$(filter_seconds "$work/cat-$encoding.txt")")
  done
  a=$(printf '%s\n' "${auto[@]}" | median)
  p=$(printf '%s\n' "${plain[@]}" | median)
  printf 'cat2fxi --encoding=auto <%s 256 MiB: %.2f ms; plain filter %.2f ms (ratio %.3f), medians of %s\n' \
    "$encoding" "$(echo "$a * 1000" | bc -l)" "$(echo "$p * 1000" | bc -l)" "$(echo "$a / $p" | bc -l)" \
    "${runs[2]}"
done
# On a pipe it keeps the input in a file without a name, not in memory.
pipe_kib() { # bytes
  head -c "$1" "$work/cat-utf8.txt" | /usr/bin/time -f %M "$build/cli/cat2fxi" --encoding=auto 2>&1 >/dev/null |
    tail -n 1
}
big=$(pipe_kib $((16 << 20)))
small=$(pipe_kib 1024)
echo "cat2fxi --encoding=auto peak memory on a pipe: $big KiB for 16 MiB, $small KiB for 1 KiB" \
  "(difference $((big - small)) KiB)"
echo "targets: 256 MiB at most 0.85 x dd+mv+sync; 4 KiB at most 1.1 x durable_copy;" \
  "memory difference at most 1024 KiB; with a reference build, no ratio above 1 up to 16 MiB;" \
  "2000 files at most 0.4 x durable_copy, 10 000 at least 2500 files/s;" \
  "100 000 files at most 1.2 x replace_floor;" \
  "a file among 20 000 at most 1.15 x and among 100 000 at most 1.05 x one among 2000;" \
  "UTF-8 at most 1.2 x and UTF-16 at most 1.3 x single-byte text; the filter with" \
  "--encoding=auto at most 1.3 x the plain one, its memory on a pipe flat"
