#!/bin/sh
# The installer's wizard under Wine, gone through with the keyboard: its first pages, its licence,
# and a finish page that runs Varnel, where an uninstaller run meanwhile fails with exit status 2
# as it is not its turn. Then, while Varnel runs from the installation, and again
# while a command does, the installer and the uninstaller, run silently, fail with exit status 2,
# name the program on the standard error and change nothing; the wizard names it at its start,
# before any page, and Cancel changes nothing either. Then, with a file of the
# installation held open by another program, the uninstaller fails with status 2 and keeps every
# file, its entry and itself; once the file is let go, it removes everything.
#   installer_running.sh VERSION SETUP_EXE TEST_CHILD_EXE WINE_RUN PREFIX
# on an X display; WINE_RUN PREFIX runs a Windows program in the Wine prefix PREFIX, which is made
# afresh, and whose Wine is ended at the end.
set -eu
name="installer with Varnel running"
. "$(dirname "$0")/installer_desktop.sh"
# Installed where the uninstaller's _?= (unquoted, as the uninstaller wants it) needs no quotes.
folder="$prefix/drive_c/Varnel"
# The exit status of a Windows program; what it wrote on the standard error in $work/err.
status() {
  set +e
  run "$@" >/dev/null 2>"$work/err" 6>&- 7>&-
  code=$?
  set -e
  echo $code
}
installed() {
  for file in varnel.exe cat2fxi.exe fxi2cat.exe LICENSE.txt uninstall.exe; do
    [ -e "$folder/$file" ] || fail "$1: $file is gone"
  done
  run reg query "$key" >/dev/null 2>&1 || fail "$1: the uninstall entry is gone"
}
# The uninstaller in its folder, waited for: it tells its exit status. Run the usual way, it
# hands over to a copy of itself and returns at once.
uninstall() {
  status 'C:\Varnel\uninstall.exe' /S '_?=C:\Varnel'
}
# Both fail while the program named runs, and say so, and leave the installation whole.
refused_while() { # program
  code=$(status "$setup" /S)
  [ "$code" = 2 ] || fail "the installer ended with status $code while $1 ran"
  grep -q "^$1" "$work/err" || fail "the installer did not name $1: $(cat "$work/err")"
  installed "installing while $1 ran"
  code=$(uninstall)
  [ "$code" = 2 ] || fail "the uninstaller ended with status $code while $1 ran"
  grep -q "^$1" "$work/err" || fail "the uninstaller did not name $1: $(cat "$work/err")"
  installed "uninstalling while $1 ran"
  run "$setup" >/dev/null 2>&1 7>&- &
  wizard=$!
  shows "Varnel $version Setup" "$1"
  grep -q "are in use" "$work/texts" || fail "the wizard's box says: $(cat "$work/texts")"
  grep -q "Welcome" "$work/texts" && fail "the wizard showed its pages while $1 ran"
  keys "Varnel $version Setup" Escape
  for _ in $(seq 600); do
    kill -0 "$wizard" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$wizard" 2>/dev/null && fail "the wizard did not end while $1 ran"
  installed "the wizard while $1 ran"
}

WINEPREFIX=$prefix wineserver -k 2>/dev/null && WINEPREFIX=$prefix wineserver -w 2>/dev/null || true
rm -rf "$prefix"

# Welcome, licence, users, components, folder (Install); then the finish page, where
# "Run Varnel" is ticked.
run "$setup" '/D=C:\Varnel' >/dev/null 2>&1 7>&- &
app=$!
for _ in 1 2 3 4 5; do
  keys "Varnel $version Setup ?" Return
  sleep 0.5
done
for _ in $(seq 600); do
  [ -e "$folder/uninstall.exe" ] && break
  sleep 0.05
done
sleep 1
# Until the installer has ended, the uninstaller waits for its turn.
code=$(uninstall)
[ "$code" = 2 ] || fail "the uninstaller ended with status $code while the installer ran"
grep -q "^Another installer or uninstaller of Varnel is running" "$work/err" ||
  fail "the uninstaller said: $(cat "$work/err")"
keys "Varnel $version Setup ?" Return
ended "the installer"
app=
window "Varnel v2" >/dev/null
installed "the wizard"
refused_while varnel.exe
run taskkill /im varnel.exe >/dev/null 2>&1 || true
gone "Varnel v2"

# A command that waits for its input.
mkfifo "$work/input"
run 'C:\Varnel\fxi2cat.exe' <"$work/input" >/dev/null 2>&1 7>&- &
app=$!
exec 6>"$work/input"
for _ in $(seq 600); do
  grep -qs '^C:' "/proc/$app/cmdline" && break
  sleep 0.05
done
refused_while fxi2cat.exe
exec 6>&-
ended "fxi2cat"
app=

# Another program holds the licence open and lets nobody delete it.
hold read 'C:\Varnel\LICENSE.txt' run
code=$(uninstall)
[ "$code" = 2 ] || fail "the uninstaller ended with status $code with a file held"
installed "uninstalling with a file held"
release

code=$(uninstall)
[ "$code" = 0 ] || fail "the last uninstallation ended with status $code"
run reg query "$key" >/dev/null 2>&1 && fail "the uninstall entry is left"
# Run in its folder, the uninstaller leaves itself behind.
rm -f "$folder/uninstall.exe"
rmdir "$folder" || fail "left installed: $(ls "$folder")"
echo "installer with Varnel running: passed"
