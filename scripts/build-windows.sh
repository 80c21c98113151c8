#!/usr/bin/env bash
# Cross-builds the Windows edition with MinGW-w64 into build-windows/, runs its tests under Wine,
# and leaves varnel.exe (when the windows are built), cat2fxi.exe, fxi2cat.exe, the installer
# varnel-setup.exe and varnel-portable.zip in build-windows/dist/. Installs the Debian packages it
# needs when they are missing.
#   scripts/build-windows.sh [--no-tests]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build googletest
  g++-mingw-w64-x86-64-posix # the POSIX thread model: GoogleTest needs std::thread and friends
  wine wine64 nsis
  fonts-wine # Wine's own fonts, which the windows are drawn with under Wine
  librsvg2-bin icoutils # the program's icon, made from its drawing
  netpbm # the installer's pictures, drawn from it as bitmaps
  xvfb xauth xdotool # windows under Wine need a display, keyboard runs send keys to them
)
bash scripts/deps.sh --packages "${packages[@]}"

dir=build-windows
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8
export WINEPREFIX="$PWD/$dir/wine" WINEDEBUG=-all

# Wine runs programs during the build (test discovery) as well as in the tests. Its server and
# services start with the first of them (cmake/wine-run.sh) and take the display they find then:
# always a virtual one of the build's own, never the display of whoever runs the build.
display=$PWD/$dir/build-display
cleanup() {
  wineserver -k 2>/dev/null || true
  tests/on-display.sh "$display" --stop
}
trap cleanup EXIT
wineserver -k 2>/dev/null || true

cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DVARNEL_WERROR=ON \
  >/dev/null
tests/on-display.sh "$display" cmake --build "$dir" -j "$jobs"
if [ "${1:-}" != --no-tests ]; then
  tests/on-display.sh "$display" ctest --test-dir "$dir" -j "$jobs" --output-on-failure
fi
ls "$dir/dist"

# Each test has ended the Wine it started, and the build ends its own: no Wine prefix of the
# build is left with a server. A server works in a folder named after its prefix's device and
# inode.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
left=
for prefix in "$dir"/wine*/; do
  [ -d "$prefix" ] || continue
  folder=$(printf 'server-%x-%x' $(stat -c '%d %i' "$prefix"))
  for pid in $(pgrep -u "$(id -u)" wineserver || true); do
    case $(readlink "/proc/$pid/cwd" 2>/dev/null) in
    */"$folder") left="$left $prefix" ;;
    esac
  done
done
if [ -n "$left" ]; then
  echo "Wine is still running in:$left" >&2
  for prefix in $left; do
    WINEPREFIX=$PWD/$prefix wineserver -k 2>/dev/null || true
  done
  exit 1
fi
