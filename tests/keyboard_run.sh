#!/bin/sh
# varnel.exe under Wine driven by the keyboard alone, as a user would drive it: it converts the
# file named on its command line, shows a help window and closes it with its Alt key, reports a
# file that another program holds open in an error box captioned "Varnel", shows the modal help
# window and closes it with Escape, and ends with Alt+F4.
#   keyboard_run.sh VARNEL_EXE TEST_CHILD_EXE RUN...
# on an X display; RUN runs a Windows program (wine-run.sh PREFIX).
set -eu
exe=$1
test_child=$2
shift 2
name="keyboard run"
. "$(dirname "$0")/wine_desktop.sh"
windows_name() { printf 'Z:%s' "$1" | tr / '\\'; }
bytes() { od -An -tu1 "$1" | tr -s ' \n' ' ' | sed 's/^ //;s/ $//'; }

# Alt with a key for the window with that caption, Alt held a moment first as a hand would.
alt() {
  id=$(window "$1")
  xdotool windowfocus --sync "$id"
  xdotool keydown Alt_L sleep 0.2 key "$2" sleep 0.2 keyup Alt_L
}
# Waits until a file holds these bytes.
holds() {
  for _ in $(seq 600); do
    [ "$(bytes "$1")" = "$2" ] && return 0
    sleep 0.05
  done
  fail "$1 holds $(bytes "$1"), not $2"
}

prog=$work/prog.txt
printf '2\207A\267\r\n' >"$prog"
held=$work/held.txt
printf '2A\r\n' >"$held"
# Another program holds it open for writing.
hold write "$(windows_name "$held")" "$@"

"$@" "$exe" "$(windows_name "$prog")" >/dev/null 2>&1 7>&- &
app=$!

# CAT text -> FXI text has the focus; the dialog offers the file of the command line.
keys "Varnel v2" space
keys Open Return
holds "$prog" "50 222 65 13 10"

# Tab to "Help on using this program"; Alt+O closes the window again.
keys "Varnel v2" Tab space
alt "Help on Using this program" o
gone "Help on Using this program"

# Tab on to FXI text -> CAT text; the file held open ends in the error box.
keys "Varnel v2" Tab space
keys Open Home shift+End
xdotool type --delay 20 "$(windows_name "$held")"
keys Open Return
keys Varnel Return
gone Varnel
holds "$held" "50 65 13 10"
release

# Tab on to "Help on Lists and Matrices", shown modally; Escape closes it again.
keys "Varnel v2" Tab space
keys "Help on Lists and Matrices" Escape
gone "Help on Lists and Matrices"

alt "Varnel v2" F4
ended "the program"
wait "$app" || fail "the program ended with status $?"
app=
echo "keyboard run: passed"
