#!/bin/sh
# The installer's wizard under Wine, read as a user reads it: the welcome page in its own words,
# the licence with Next, for whom with the folder each choice installs into and what it needs, the
# parts with their descriptions, and Cancel, which says that nothing has changed and changes
# nothing. While the wizard is open, another installer run silently says so and ends with exit
# status 2, and another wizard says so and waits, or ends with status 2 on Cancel. Over a newer
# version the wizard asks first, and No, the default, changes nothing; over a copy installed with
# /NoPath it says that it will update it, and leaves the PATH unticked. At 96, 144 and 192 dpi
# its pages show the picture drawn for that scale.
#   installer_wizard.sh VERSION SETUP_EXE TEST_CHILD_EXE WINE_RUN PREFIX
# on an X display; WINE_RUN PREFIX runs a Windows program in the Wine prefix PREFIX, which is made
# afresh, and whose Wine is ended at the end.
set -eu
name="installer wizard"
. "$(dirname "$0")/installer_desktop.sh"
caption="Varnel $version Setup"
# The tick of the PATH, the second part, on the parts' page: 2 ticked, 1 not.
path_tick() {
  [ "$(grep '^state ' "$work/texts" | sed -n 2p)" = "state $1" ] ||
    fail "the PATH's tick is not $1: $(cat "$work/texts")"
}
# The width of the picture that the welcome and finish pages show, as the wizard put it in its
# folder of temporary files.
picture_width() { # expected
  picture=$(find "$prefix/drive_c/users" -path '*/ns*.tmp/modern-wizard.bmp' -exec ls -t {} + |
    head -n 1)
  [ -n "$picture" ] || fail "the wizard has no picture"
  width=$(od -An -tu4 -j18 -N4 "$picture" | tr -d ' ')
  [ "$width" = "$1" ] || fail "the picture is $width pixels wide, not $1"
}
lacks() { # text
  ! grep -qiF -- "$1" "$work/texts" || fail "the wizard showed \"$1\""
}
# The wizard, started; once it has ended, its exit status must be this one.
start() {
  run "$setup" >/dev/null 2>&1 7>&- &
  app=$!
}
ended_with() { # status
  ended "the wizard"
  set +e
  wait "$app"
  code=$?
  set -e
  app=
  [ "$code" = "$1" ] || fail "the wizard ended with status $code, not $1"
}
nothing_installed() { # after what
  [ ! -e "$prefix/drive_c/Program Files/Varnel" ] || fail "$1: Varnel is installed"
  run reg query "$key" >/dev/null 2>&1 && fail "$1: Varnel has an uninstall entry"
  return 0
}
# Most pages' caption ends with a space, the boxes' does not.
page() { keys "$caption ?" "$@"; }
box() { keys "$caption" "$@"; }

WINEPREFIX=$prefix wineserver -k 2>/dev/null && WINEPREFIX=$prefix wineserver -w 2>/dev/null || true
rm -rf "$prefix"

start
shows "$caption" "Welcome to Varnel $version"
shows "$caption" "Varnel converts the program text of Casio calculators between CAT text and FXI text"
shows "$caption" "Click Next to continue."
for stock in "system files" reboot restart "is installed in"; do
  lacks "$stock"
done
picture_width 164

# One installer at a time.
set +e
run "$setup" /S >/dev/null 2>"$work/err" 7>&-
code=$?
set -e
[ "$code" = 2 ] || fail "a second installer ended with status $code"
grep -q "^Another installer or uninstaller of Varnel is running" "$work/err" ||
  fail "a second installer said: $(cat "$work/err")"
nothing_installed "a second installer"

page Return
shows "$caption" "it asks for no agreement. Click Next to continue."
shows "$caption" "&Next >"
lacks "I &Agree"
lacks "accept the"
# Another wizard, started meanwhile, waits until Cancel (the licence page's caption differs from its
# box's).
wizard=$app
start
shows "$caption" "Another installer or uninstaller of Varnel is running."
box Escape
ended_with 2
app=$wizard

page Return
shows "$caption" "Installs into C:\\Program Files\\Varnel, for every user of this computer. Needs administrator rights."
shows "$caption" "\\AppData\\Local\\Programs\\Varnel, for your user account alone. Needs no administrator rights."

# Each part is described where the mouse points at it (its place in the tree at 96 dpi).
page Return
shows "$caption" "Position your mouse over a component to see its description."
path_tick 2
id=$(window "$caption ")
xdotool mousemove --window "$id" 212 153
shows "$caption" "Adds Varnel's folder to the PATH, so that cat2fxi and fxi2cat run in any new Command Prompt."
xdotool mousemove --window "$id" 212 137
shows "$caption" "The window varnel.exe and the commands cat2fxi and fxi2cat"

page Return
shows "$caption" "Setup will install Varnel in the following folder."

# Cancel says that nothing has changed; nothing has.
page Escape
shows "$caption" "Nothing has been installed or changed. Quit Varnel Setup?"
box Return
ended_with 1
nothing_installed "Cancel"

# Over a newer version: No, the default, leaves it as it is.
run reg add "$key" /v DisplayVersion /d 99.0 /f >/dev/null 2>&1
run reg add "$key" /v InstallLocation /d 'C:\Program Files\Varnel' /f >/dev/null 2>&1
start
shows "$caption" "Varnel 99.0, a newer version, is installed. Replace it with the older Varnel $version?"
box Return
ended_with 2
[ "$(run reg query "$key" /v DisplayVersion 2>/dev/null | tr -d '\r' | grep -o '99\.0$')" = 99.0 ] ||
  fail "the newer version's entry changed"
[ ! -e "$prefix/drive_c/Program Files/Varnel" ] || fail "installed over a newer version"

# Over a copy installed with /NoPath: the word that it will be updated, and PATH left unticked.
run reg delete "$key" /f >/dev/null 2>&1
run "$setup" /S /NoPath >/dev/null 2>&1 7>&- || fail "the installer with /NoPath failed"
start
shows "$caption" "Varnel $version is installed in C:\\Program Files\\Varnel: Setup will update it"
page Return
shows "$caption" "it asks for no agreement."
page Return
shows "$caption" "Needs no administrator rights."
page Return
shows "$caption" "Position your mouse over a component to see its description."
path_tick 1
page Escape
shows "$caption" "Nothing has been installed or changed."
box Return
ended_with 1

# Scaled, the picture drawn for the scale; Wine takes the scale when it starts.
for scale in "144 246" "192 328"; do
  run reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "${scale% *}" /f \
    >/dev/null 2>&1
  WINEPREFIX=$prefix wineserver -k && WINEPREFIX=$prefix wineserver -w
  start
  shows "$caption" "Welcome to Varnel $version"
  picture_width "${scale#* }"
  page Return
  shows "$caption" "it asks for no agreement."
  page Escape
  shows "$caption" "Nothing has been installed or changed."
  box Return
  ended_with 1
done
echo "installer wizard: passed"
