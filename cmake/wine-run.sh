#!/bin/sh
# Runs a Windows program under Wine in the given prefix: wine-run.sh PREFIX PROGRAM [ARG]...
#
# The first run starts the prefix's wineserver and Wine's own services, detached from the caller's
# pipes and kept running: started by a test instead, they would inherit its output pipes and CTest
# would wait for them to close. Stop them with: WINEPREFIX=PREFIX wineserver -k
#
# Wine draws on the virtual display that the build or a test started (VARNEL_DISPLAY), or on none:
# never on the display of whoever runs the build or the tests.
#
# Wine's menu builder stays off: it would copy every shortcut and file association that a program
# makes into the desktop menus of the user running the tests, outside the build folder.
set -e
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [ -n "${VARNEL_DISPLAY:-}" ]; then
  export DISPLAY="$VARNEL_DISPLAY"
else
  unset DISPLAY
fi

mkdir -p "$prefix"
exec 9>"$prefix.lock"
flock 9
server=$(cat "$prefix.server" 2>/dev/null || true)
if ! grep -qs wineserver "/proc/${server:-0}/cmdline"; then
  setsid wineserver -f -p </dev/null >/dev/null 2>&1 9>&- &
  server=$!
  echo $server >"$prefix.server"
  # Clients find the server through the folder it names in the prefix once its socket is there; a
  # client started before that starts a second server for the prefix, which nothing reaches again
  # (not even wineserver -k).
  for _ in $(seq 400); do
    [ -S "/proc/$server/cwd/socket" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.05
  done
  setsid wine cmd /c exit </dev/null >/dev/null 2>&1 9>&-
fi
exec 9>&-
exec wine "$@"
