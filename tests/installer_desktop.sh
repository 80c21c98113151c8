# Sourced by the scripts that drive the installer under Wine on an X display, once they have set
# name (for their messages), with their arguments VERSION SETUP_EXE TEST_CHILD_EXE WINE_RUN PREFIX:
# everything of wine_desktop.sh, the uninstall entry's key, and run, which runs a Windows program
# in the Wine prefix PREFIX, made afresh, whose Wine ends with the script.
version=$1
setup=$2
test_child=$3
wine_run=$4
prefix=$5
wine_prefix=$prefix
. "$(dirname "$0")/wine_desktop.sh"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Varnel'
run() { "$wine_run" "$prefix" "$@"; }
