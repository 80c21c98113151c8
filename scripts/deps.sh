#!/usr/bin/env bash
# Installs the Debian packages that Varnel needs, but only those that are missing, so that running
# it again costs nothing. With no argument: what building and running the program needs; with
# --test also what the tests, benchmarks, fuzzing and the package check need.
# Usage: scripts/deps.sh [--test]
set -euo pipefail

# libqt6svg6: the plugin that draws the program icon. libcanberra-dev, libglib2.0-dev: the
# desktop's event sounds and the user's setting for them.
packages=(cmake ninja-build g++ qt6-base-dev libqt6svg6 libgl-dev fonts-liberation
  libcanberra-dev libglib2.0-dev)
if [ "${1:-}" = --test ]; then
  packages+=(
    libgtest-dev libbenchmark-dev clang clang-format libclang-rt-14-dev
    xvfb xauth x11-utils libx11-dev libxdamage-dev bc time
    dpkg-dev file groff-base
    lintian
  )
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
# Waits for another apt-get or dpkg to finish instead of failing at once.
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
echo "Installing: ${missing[*]}"
"${apt[@]}" update -qq
"${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
