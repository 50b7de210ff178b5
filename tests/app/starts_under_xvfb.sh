#!/usr/bin/env bash
# Starts each program on a private X server and waits for its window, named
# by the product title, to appear. Usage: PROGRAM TITLE [PROGRAM TITLE ...]
set -u

check() {  # runs inside the X session
  local program="$1" title="$2"
  "$program" &
  local pid=$! found=1
  for _ in $(seq 1 100); do
    if xwininfo -root -tree 2>/dev/null | grep -qF "\"$title\""; then found=0; break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  if [ "$found" -ne 0 ]; then echo "no window titled \"$title\" from $program" >&2; return 1; fi
  echo "window \"$title\" from $(basename "$program")"
}

if [ "${1:-}" = "--inside" ]; then
  check "$2" "$3"
  exit
fi

export HOME="$(mktemp -d)"
export XDG_CONFIG_HOME="$HOME/.config" XDG_RUNTIME_DIR="$HOME/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
trap 'rm -rf "$HOME"' EXIT
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

status=0
while [ $# -ge 2 ]; do
  timeout 60 xvfb-run -a -s "-screen 0 1024x768x24" "$0" --inside "$1" "$2" || status=1
  shift 2
done
exit $status
