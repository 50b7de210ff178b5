# Sourced by the scripts that need a private X server: StartPrivateXServer
# starts Xvfb in a fresh folder, exports DISPLAY and a private HOME, and
# stops the server when the script exits. Sets $work to that folder.

StartPrivateXServer() {
  work="$(mktemp -d)"
  export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY

  # The server picks a free display itself and writes its number when ready.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb=$!
  trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT

  for _ in $(seq 1 300); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -s "$work/display" ]; then
    echo "the X server did not start:" >&2; cat "$work/xvfb.log" >&2; return 1
  fi
  export DISPLAY=":$(head -n1 "$work/display")"
  # Wait until clients can connect.
  for _ in $(seq 1 300); do
    xwininfo -root >/dev/null 2>&1 && break
    sleep 0.1
  done
}
