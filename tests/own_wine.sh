#!/bin/sh
# Runs a test that starts Wine in a prefix of its own, and ends that Wine once the test has ended,
# however it ended: own_wine.sh PREFIX COMMAND [ARG]...
prefix=$1
shift
# -k only asks the server to end: -w waits until it has.
trap 'WINEPREFIX=$prefix wineserver -k 2>/dev/null; WINEPREFIX=$prefix wineserver -w 2>/dev/null || true' EXIT
"$@"
