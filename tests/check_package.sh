#!/usr/bin/env bash
# Makes the Debian package of a build folder with cpack and checks it: exactly the files a user
# needs, with their modes, the control fields, the copyright file, programs that still run once
# stripped, and nothing that lintian finds fault with.
# Usage: tests/check_package.sh [BUILD_DIR]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)

fail() {
  echo "package: $*" >&2
  exit 1
}

rm -f "$build"/varnel_*.deb
log=$(cd "$build" && cpack -G DEB 2>&1) || fail "cpack failed:"$'\n'"$log"
debs=("$build"/varnel_*.deb)
[ -f "${debs[0]}" ] || fail "cpack made no varnel_*.deb"
deb=${debs[0]}

expected=(
  ./usr/bin/cat2fxi
  ./usr/share/doc/varnel/changelog.gz
  ./usr/share/doc/varnel/copyright
  ./usr/share/man/man1/cat2fxi.1.gz
  ./usr/share/man/man1/fxi2cat.1.gz
)
# The commands statically linked, which lintian is told is on purpose.
static=false
if ! grep -q '^VARNEL_SANITIZE:BOOL=ON$' "$build/CMakeCache.txt"; then
  static=true
  expected+=(./usr/share/lintian/overrides/varnel)
fi
gui=false
if grep -q '^VARNEL_GUI:BOOL=ON$' "$build/CMakeCache.txt"; then
  gui=true
  expected+=(
    ./usr/bin/varnel
    ./usr/share/applications/varnel.desktop
    ./usr/share/icons/hicolor/scalable/apps/varnel.svg
    ./usr/share/man/man1/varnel.1.gz
  )
fi

# Every entry is root's; programs are executable by all, every other file only readable.
listing=$(dpkg-deb -c "$deb")
while read -r mode owner _ _ _ path _; do
  [ "$owner" = root/root ] || fail "$path belongs to $owner"
  case $mode:$path in
    d*) ;;
    lrwxrwxrwx:./usr/bin/fxi2cat) ;; # one program under two names
    -rwxr-xr-x:./usr/bin/*) ;;
    -rw-r--r--:./usr/share/*) ;;
    *) fail "$path has mode $mode" ;;
  esac
done <<<"$listing"
files=$(awk '$1 ~ /^-/ {print $6}' <<<"$listing" | sort)
want=$(printf '%s\n' "${expected[@]}" | sort)
[ "$files" = "$want" ] || fail "holds other files than expected:"$'\n'"$(diff <(echo "$want") <(echo "$files"))"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = varnel ] || fail "Package is $(field Package)"
[ "$(field Section)" = utils ] || fail "Section is $(field Section)"
[ -z "$(field Homepage)" ] || fail "has a Homepage"
depends=$(field Depends)
# The commands are linked statically and need no package; the program needs the C and C++ run
# time, Qt, and the event sounds' libcanberra, which it loads itself.
needed=()
$gui && needed+=(libc6 libstdc++6 libqt6widgets6 libqt6svg6 libcanberra0)
for package in "${needed[@]}"; do
  [[ ", $depends," == *", $package "* || ", $depends," == *", $package,"* ]] || fail "Depends lacks $package: $depends"
done

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
grep -q '^Copyright (c) .* The Varnel developers$' "$root/usr/share/doc/varnel/copyright" &&
  grep -q '^MIT License$' "$root/usr/share/doc/varnel/copyright" ||
  fail "copyright file names no holder or licence"
[ "$(readlink "$root/usr/bin/fxi2cat")" = cat2fxi ] || fail "fxi2cat is no link to cat2fxi"
for program in cat2fxi fxi2cat; do
  "$root/usr/bin/$program" --version | grep -q "^License " || fail "$program --version fails"
done
# Each name converts its own way: the square root is 135 in CAT text, 222 in FXI text.
[ "$(printf '\207' | "$root/usr/bin/cat2fxi" | od -An -tu1 | tr -d ' ')" = 222 ] ||
  fail "cat2fxi does not convert CAT text to FXI text"
[ "$(printf '\336' | "$root/usr/bin/fxi2cat" | od -An -tu1 | tr -d ' ')" = 135 ] ||
  fail "fxi2cat does not convert FXI text to CAT text"
for page in "$root"/usr/share/man/man1/*.1.gz; do
  warnings=$(zcat "$page" | groff -man -ww -z -Tutf8 2>&1)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done
for program in "$root"/usr/bin/*; do
  [ -L "$program" ] && continue
  ! readelf -S "$program" | grep -q '\.comment' || fail "$(basename "$program") has a .comment section"
  if ! $static || [ "$(basename "$program")" = varnel ]; then
    readelf -d "$program" | grep -qE 'BIND_NOW|FLAGS_1.* NOW' || fail "$(basename "$program") is not linked with -z now"
  fi
done

# lintian: no tag at all, but for those overridden with their reason.
command -v lintian >/dev/null || fail "lintian is missing (scripts/deps.sh --test installs it)"
# (It says on standard error that it runs as root, in CI.)
tags=$(lintian --display-info --tag-display-limit 0 --fail-on error,warning,info "$deb" 2>/dev/null) ||
  fail "lintian:"$'\n'"$tags"
[ -z "$tags" ] || fail "lintian:"$'\n'"$tags"
echo "package: $(basename "$deb") holds ${#expected[@]} files; Depends: $depends"
