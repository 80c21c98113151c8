#!/bin/sh
# Runs a command on the build's own virtual X server, which Wine's windows need, never on the
# display of whoever runs it:
#   on-display.sh STATE COMMAND [ARG]...
# The first run starts the server, detached from the caller's pipes, and the runs after it share
# it; STATE.display holds its display number and STATE.server its process id. Stop it with:
#   on-display.sh STATE --stop
set -e
state=$1
shift
exec 9>"$state.lock"
flock 9
if [ "$1" = --stop ]; then
  kill "$(cat "$state.server" 2>/dev/null)" 2>/dev/null || true
  rm -f "$state.server" "$state.display"
  exit 0
fi
if ! kill -0 "$(cat "$state.server" 2>/dev/null)" 2>/dev/null; then
  rm -f "$state.display"
  # The server writes its display number to descriptor 8 once it takes clients.
  setsid Xvfb -displayfd 8 -screen 0 1024x768x24 -nolisten tcp 8>"$state.display" \
    </dev/null >/dev/null 2>&1 9>&- &
  echo $! >"$state.server"
  for _ in $(seq 200); do
    [ -s "$state.display" ] && break
    sleep 0.05
  done
fi
exec 9>&-
# cmake/wine-run.sh hands Wine this display alone.
VARNEL_DISPLAY=:$(cat "$state.display")
DISPLAY=$VARNEL_DISPLAY
export DISPLAY VARNEL_DISPLAY
exec "$@"
