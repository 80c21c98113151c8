#!/usr/bin/env bash
# Installs the Debian packages that Varnel needs, but only those that are missing, so that running
# it again costs nothing. With no argument: what building and running the program needs; with
# --test also what the tests, benchmarks, fuzzing and the package check need; with --packages
# just the packages named (scripts/build-windows.sh names what the Windows build needs).
# Usage: scripts/deps.sh [--test | --packages PACKAGE...]
set -euo pipefail

install_missing() { # packages...
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  # Waits for another apt-get or dpkg to finish instead of failing at once.
  local apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
  echo "Installing: ${missing[*]}"
  "${apt[@]}" update -qq
  "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
}

if [ "${1:-}" = --packages ]; then
  shift
  install_missing "$@"
  exit 0
fi

# gvfs, dbus, libglib2.0-bin (--test): the desktop's own view of the trash (`gio list trash://`),
# which the window tests read the trashed files back through. bindfs (--test): a FUSE file system
# without unnamed files and without swaps of names, which the file-safety tests mount.
# libqt6svg6: the plugin that draws the program icon. libcanberra-dev, libglib2.0-dev: the
# desktop's event sounds and the user's setting for them.
packages=(cmake ninja-build g++ qt6-base-dev libqt6svg6 libgl-dev fonts-liberation
  libcanberra-dev libglib2.0-dev)
if [ "${1:-}" = --test ]; then
  packages+=(
    libgtest-dev libbenchmark-dev clang clang-format
    xvfb xauth x11-utils libx11-dev libxdamage-dev bc time
    dpkg-dev file groff-base
    lintian
    gvfs dbus libglib2.0-bin
    bindfs
  )
fi
install_missing "${packages[@]}"

if [ "${1:-}" = --test ]; then
  # libFuzzer and the sanitizers' run time for the release of clang that is installed.
  release=$(clang++ --version | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1)
  install_missing "libclang-rt-$release-dev"
fi
