#!/usr/bin/env bash
# Runs one command against its own Xvfb server on the xcb platform, for tests that need a real
# X window. The server picks a free display itself and reports it once it accepts clients, so
# tests started side by side neither collide nor wait on a guess.
set -u
dir=$(mktemp -d "${TMPDIR:-/tmp}/vaultrix-xvfb.XXXXXX")
mkfifo "$dir/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x800x24 -dpi 96 3>"$dir/display" 2>"$dir/log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$dir"' EXIT
if ! read -r display <"$dir/display" || [ -z "$display" ]; then
    echo "Xvfb did not start:" >&2
    cat "$dir/log" >&2
    exit 1
fi
export DISPLAY=":$display"
export QT_QPA_PLATFORM=xcb
"$@"
