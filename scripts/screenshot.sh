#!/usr/bin/env bash
# Makes docs/screenshot.png: the main window as it opens under a virtual X server, framed by a
# window manager. From a Windows build, varnel.exe runs under Wine in a prefix of its own:
#   scripts/screenshot.sh build-windows "Varnel v2" docs/screenshot-windows.png
# Usage: scripts/screenshot.sh [BUILD_DIR] [WINDOW_TITLE] [OUTPUT]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
title=${2:-Varnel v2}
output=${3:-docs/screenshot.png}
command -v import >/dev/null && command -v xdotool >/dev/null && command -v openbox >/dev/null || {
  sudo=(); [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends imagemagick xdotool openbox
}
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
app=
wm=
trap 'kill $app $wm $xvfb 2>/dev/null || true' EXIT
export DISPLAY=$display VARNEL_DISPLAY=$display # the one Wine draws on (cmake/wine-run.sh)
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
wm=$!
sleep 1
program=("$build/qt/varnel")
if [ -e "$build/win32/varnel.exe" ]; then
  prefix=$(realpath -m "$build/wine-screenshot")
  trap 'kill $app $wm $xvfb 2>/dev/null || true; WINEPREFIX=$prefix wineserver -k 2>/dev/null || true' EXIT
  program=(cmake/wine-run.sh "$prefix" "$build/win32/varnel.exe")
fi
"${program[@]}" >/dev/null 2>&1 &
app=$!
for _ in $(seq 600); do # a new Wine prefix takes a while
  id=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1) && [ -n "$id" ] && break
  sleep 0.1
done
sleep 0.5
mkdir -p "$(dirname "$output")"
import -frame -window "$id" "$output"
echo "wrote $output"
