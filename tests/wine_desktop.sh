# Sourced by the scripts that drive Windows programs under Wine on an X display, once they have
# set name (for their messages) and test_child: a scratch folder $work, removed at the end with
# the processes in $app and $holder, fail, window, gone, shows, keys, ended, and a second program
# that holds a file open. A script that sets wine_prefix has a Wine prefix of its own, whose Wine
# ends with it, however it ends.
command -v xdotool >/dev/null || {
  echo "xdotool is missing: skipped"
  exit 77
}
work=$(mktemp -d)
app=
holder=
trap 'kill $app $holder 2>/dev/null || true; rm -rf "$work"
  [ -z "${wine_prefix:-}" ] || { WINEPREFIX=$wine_prefix wineserver -k 2>/dev/null
    WINEPREFIX=$wine_prefix wineserver -w 2>/dev/null; } || true' EXIT

fail() {
  echo "$name: $*" >&2
  exit 1
}

# The id of the shown window with that caption, once there is one.
window() {
  for _ in $(seq 600); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    [ -n "$id" ] && echo "$id" && return 0
    sleep 0.05
  done
  fail "no window \"$1\""
}

# Waits until no window with that caption is shown.
gone() {
  for _ in $(seq 600); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.05
  done
  fail "the window \"$1\" stayed"
}

# Waits until a shown window whose caption begins with this one shows a text (a line of it holds
# TEXT), and leaves what such windows show in $work/texts; for the scripts that define run, which
# runs a Windows program.
shows() { # caption text
  for _ in $(seq 300); do
    run "$test_child" texts "$1" >"$work/texts" 2>/dev/null 7>&- || true
    grep -qF -- "$2" "$work/texts" && return 0
    sleep 0.1
  done
  fail "no window \"$1\" showed \"$2\": $(cat "$work/texts")"
}

# Keys for the window with that caption; Wine takes them once it has the focus.
keys() {
  id=$(window "$1")
  shift
  xdotool windowfocus --sync "$id"
  xdotool key --delay 50 "$@"
}

# Waits until the program in $app has ended; what names it in the failure.
ended() { # what
  for _ in $(seq 600); do
    kill -0 "$app" 2>/dev/null || return 0
    sleep 0.05
  done
  fail "$1 did not end"
}

# hold MODE FILE RUN...: test_child, run by RUN, holds FILE open (MODE read or write, letting
# others only read it) until release, which waits for it to end. It lets go once descriptor 7 is
# closed, by the script and by every program started meanwhile (start those with 7>&-).
hold() {
  mode=$1
  file=$2
  shift 2
  mkfifo "$work/hold"
  "$@" "$test_child" "$mode" "$file" <"$work/hold" >"$work/holding" 2>/dev/null &
  holder=$!
  exec 7>"$work/hold"
  for _ in $(seq 600); do
    [ -s "$work/holding" ] && return 0
    sleep 0.05
  done
  fail "test_child did not open $file"
}
release() {
  exec 7>&-
  wait "$holder" || true
  holder=
  rm -f "$work/hold" "$work/holding"
}
