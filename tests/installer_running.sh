#!/bin/sh
# The installer and the uninstaller under Wine, run silently while Varnel runs from the
# installation: both fail with exit status 2 and change nothing. Then, with a file of the
# installation held open by another program, the uninstaller fails with status 2 and keeps that
# file, its entry and itself; once the file is let go, it removes everything.
#   installer_running.sh SETUP_EXE TEST_CHILD_EXE WINE_RUN PREFIX
# on an X display; WINE_RUN PREFIX runs a Windows program in the Wine prefix PREFIX, which is made
# afresh.
set -eu
setup=$1
test_child=$2
wine_run=$3
prefix=$4
name="installer with Varnel running"
. "$(dirname "$0")/wine_desktop.sh"
# Installed where the uninstaller's _?= (unquoted, as the uninstaller wants it) needs no quotes.
folder="$prefix/drive_c/Varnel"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Varnel'
run() { "$wine_run" "$prefix" "$@"; }
# The exit status of a Windows program.
status() {
  set +e
  run "$@" >/dev/null 2>&1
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

WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
rm -rf "$prefix"
[ "$(status "$setup" /S '/D=C:\Varnel')" = 0 ] || fail "the first installation failed"

run 'C:\Varnel\varnel.exe' >/dev/null 2>&1 7>&- &
app=$!
window "Varnel v2" >/dev/null

code=$(status "$setup" /S)
[ "$code" = 2 ] || fail "the installer ended with status $code"
installed installing
code=$(uninstall)
[ "$code" = 2 ] || fail "the uninstaller ended with status $code"
installed uninstalling

run taskkill /im varnel.exe >/dev/null 2>&1 || true
ended "Varnel"
app=

# Another program holds the licence open and lets nobody delete it.
hold read 'C:\Varnel\LICENSE.txt' run
code=$(uninstall)
[ "$code" = 2 ] || fail "the uninstaller ended with status $code with a file held"
[ -e "$folder/LICENSE.txt" ] || fail "the held file is gone"
[ -e "$folder/uninstall.exe" ] || fail "the uninstaller removed itself, leaving a file behind"
run reg query "$key" >/dev/null 2>&1 || fail "the uninstall entry went, leaving a file behind"
release

code=$(uninstall)
[ "$code" = 0 ] || fail "the last uninstallation ended with status $code"
run reg query "$key" >/dev/null 2>&1 && fail "the uninstall entry is left"
# Run in its folder, the uninstaller leaves itself behind.
rm -f "$folder/uninstall.exe"
rmdir "$folder" || fail "left installed: $(ls "$folder")"
echo "installer with Varnel running: passed"
