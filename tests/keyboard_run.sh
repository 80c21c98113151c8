#!/bin/sh
# varnel.exe under Wine driven by the keyboard alone, as a user would drive it: it converts the
# file named on its command line, shows a help window and closes it with its Alt key, reports a
# file it may not replace in an error box captioned "varnel", and ends with Alt+F4.
#   keyboard_run.sh VARNEL_EXE RUN...   (on an X display; RUN runs a Windows program: wine-run.sh)
set -eu
exe=$1
shift
command -v xdotool >/dev/null || {
  echo "xdotool is missing: skipped"
  exit 77
}
work=$(mktemp -d)
app=
trap '[ -z "$app" ] || kill "$app" 2>/dev/null; rm -rf "$work"' EXIT

fail() {
  echo "keyboard run: $*" >&2
  exit 1
}
windows_name() { printf 'Z:%s' "$1" | tr / '\\'; }
bytes() { od -An -tu1 "$1" | tr -s ' \n' ' ' | sed 's/^ //;s/ $//'; }

# The id of the shown window with that caption, once there is one.
window() {
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    [ -n "$id" ] && echo "$id" && return 0
    sleep 0.05
  done
  fail "no window \"$1\""
}
# Waits until no window with that caption is shown.
gone() {
  for _ in $(seq 200); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.05
  done
  fail "the window \"$1\" stayed"
}
# Keys for the window with that caption; Wine takes them once it has the focus.
keys() {
  id=$(window "$1")
  shift
  xdotool windowfocus --sync "$id"
  xdotool key --delay 50 "$@"
}
# Waits until a file holds these bytes.
holds() {
  for _ in $(seq 200); do
    [ "$(bytes "$1")" = "$2" ] && return 0
    sleep 0.05
  done
  fail "$1 holds $(bytes "$1"), not $2"
}

prog=$work/prog.txt
printf '2\207A\267\r\n' >"$prog"
locked=$work/locked.txt
printf '2A\r\n' >"$locked"
chmod 444 "$locked"

"$@" "$exe" "$(windows_name "$prog")" >/dev/null 2>&1 &
app=$!

# CAT text -> FXI text has the focus; the dialog offers the file of the command line.
keys "Varnel v2" space
keys Open Return
holds "$prog" "50 222 65 13 10"

# Tab to "Help on using this program"; Alt+O closes the window again.
keys "Varnel v2" Tab space
keys "Help on Using this program" alt+o
gone "Help on Using this program"

# Tab on to FXI text -> CAT text; a file that may not be replaced ends in the error box.
keys "Varnel v2" Tab space
keys Open Home shift+End
xdotool type --delay 20 "$(windows_name "$locked")"
xdotool key Return
keys varnel Return
gone varnel
holds "$locked" "50 65 13 10"

keys "Varnel v2" alt+F4
for _ in $(seq 200); do
  kill -0 "$app" 2>/dev/null || break
  sleep 0.05
done
kill -0 "$app" 2>/dev/null && fail "the program did not end"
wait "$app" || fail "the program ended with status $?"
app=
echo "keyboard run: passed"
