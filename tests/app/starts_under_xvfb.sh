#!/usr/bin/env bash
# Starts each program on a private X server and waits for its window, named
# by the product title, to appear. Usage: PROGRAM TITLE [PROGRAM TITLE ...]
set -u

work="$(mktemp -d)"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

# The server picks a free display itself and writes its number when ready.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
cleanup() { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

for _ in $(seq 1 300); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "the X server did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"
# Wait until clients can connect.
for _ in $(seq 1 300); do
  xwininfo -root >/dev/null 2>&1 && break
  sleep 0.1
done

# Starts the program and waits for its window; 0 when it appeared.
try_once() {
  local program="$1" title="$2"
  "$program" >"$work/program.log" 2>&1 &
  local pid=$! found=1
  for _ in $(seq 1 600); do  # at most a minute on a busy machine
    if xwininfo -root -tree 2>/dev/null | grep -qF "\"$title\""; then found=0; break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return $found
}

check() {
  local program="$1" title="$2" found=1
  # A second try only when the first could not reach the server at all.
  for _ in 1 2; do
    try_once "$program" "$title" && { found=0; break; }
    grep -q "could not connect to display" "$work/program.log" || break
    sleep 1
  done
  if [ "$found" -ne 0 ]; then
    echo "no window titled \"$title\" from $program" >&2; cat "$work/program.log" >&2; return 1
  fi
  echo "window \"$title\" from $(basename "$program")"
}

status=0
while [ $# -ge 2 ]; do
  check "$1" "$2" || status=1
  shift 2
done
exit $status
