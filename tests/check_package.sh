#!/usr/bin/env bash
# Makes the Debian package of a build folder with cpack and checks it: exactly the files a user
# needs, with their modes, the control fields, the copyright file, and programs that still run
# once stripped.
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
  ./usr/bin/fxi2cat
  ./usr/share/doc/varnel/copyright
  ./usr/share/man/man1/cat2fxi.1
  ./usr/share/man/man1/fxi2cat.1
)
gui=false
if grep -q '^VARNEL_GUI:BOOL=ON$' "$build/CMakeCache.txt"; then
  gui=true
  expected+=(
    ./usr/bin/varnel
    ./usr/share/applications/varnel.desktop
    ./usr/share/icons/hicolor/scalable/apps/varnel.svg
    ./usr/share/man/man1/varnel.1
  )
fi

# Every entry is root's; programs are executable by all, every other file only readable.
listing=$(dpkg-deb -c "$deb")
while read -r mode owner _ _ _ path _; do
  [ "$owner" = root/root ] || fail "$path belongs to $owner"
  case $mode:$path in
    d*) ;;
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
# time and Qt.
needed=()
$gui && needed+=(libc6 libstdc++6 libqt6widgets6 libqt6svg6)
for package in "${needed[@]}"; do
  [[ ", $depends," == *", $package "* || ", $depends," == *", $package,"* ]] || fail "Depends lacks $package: $depends"
done

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
grep -q '^Copyright (c) .* The Varnel developers$' "$root/usr/share/doc/varnel/copyright" &&
  grep -q '^MIT License$' "$root/usr/share/doc/varnel/copyright" ||
  fail "copyright file names no holder or licence"
for program in cat2fxi fxi2cat; do
  "$root/usr/bin/$program" --version | grep -q "^License " || fail "$program --version fails"
  printf '\207' | "$root/usr/bin/$program" >/dev/null || fail "$program does not convert"
done
for page in "$root"/usr/share/man/man1/*.1; do
  warnings=$(groff -man -ww -z -Tutf8 "$page" 2>&1)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done
echo "package: $(basename "$deb") holds ${#expected[@]} files; Depends: $depends"
