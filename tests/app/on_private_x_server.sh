#!/usr/bin/env bash
# Runs a command on a private X server, without a window manager: windows
# are placed exactly where the program asks. Usage: COMMAND [ARGS...]
set -u
. "$(dirname "$0")/private_x_server.sh"
StartPrivateXServer || exit 1
"$@"
