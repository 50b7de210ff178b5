#!/usr/bin/env bash
# Starts each program on a private X server and waits for its window, named
# by the product title, to appear. Usage: PROGRAM TITLE [PROGRAM TITLE ...]
set -u

. "$(dirname "$0")/private_x_server.sh"
StartPrivateXServer || exit 1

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
