#!/usr/bin/env bash
# Starts the program on an X display (tests/xvfb.sh provides one) and checks its main window as
# a desktop sees it: WM_CLASS matches the desktop entry's StartupWMClass, the title is the
# entry's Name, and _NET_WM_ICON carries an icon in several sizes that is not blank.
# Usage: window-identity.sh PROGRAM DESKTOP_ENTRY
set -uo pipefail
program=$1 entry=$2
source "$(dirname "$0")/failures.sh"

log=$(mktemp "${TMPDIR:-/tmp}/vaultrix-window.XXXXXX")
"$program" >"$log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -f "$log"' EXIT

# The mapped top-level window of our process; without a window manager every top-level window
# is a child of the root window.
find_window() {
    local window
    for window in $(xwininfo -root -children 2>/dev/null | awk '$1 ~ /^0x/ { print $1 }'); do
        xprop -id "$window" _NET_WM_PID 2>/dev/null | grep -q "= $pid\$" || continue
        xprop -id "$window" WM_CLASS 2>/dev/null | grep -q '^WM_CLASS(STRING) = ' || continue
        xwininfo -id "$window" 2>/dev/null | grep -q 'Map State: IsViewable' || continue
        echo "$window"
        return 0
    done
    return 1
}

deadline=$((SECONDS + 90))
until window=$(find_window); do
    if ! kill -0 "$pid" 2>/dev/null; then
        cat "$log" >&2
        fail "the program ended before showing its window"
        exit 1
    fi
    if [ $SECONDS -gt $deadline ]; then
        fail "no window of the program was mapped"
        exit 1
    fi
    sleep 0.1
done

# WM_CLASS(STRING) = "instance", "class"
wm_class=$(xprop -id "$window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "\(.*\)", "\(.*\)"$/\1 \2/p')
read -r instance class <<<"$wm_class"
startup_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ -n "$startup_class" ] || fail "the desktop entry has no StartupWMClass"
if [ "$startup_class" != "$instance" ] && [ "$startup_class" != "$class" ]; then
    fail "WM_CLASS \"$instance\", \"$class\" does not match StartupWMClass=$startup_class"
fi

name=$(sed -n 's/^Name=//p' "$entry")
title=$(xprop -id "$window" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p')
[ "$title" = "$name" ] || fail "the window is titled \"$title\", the desktop entry names \"$name\""

# _NET_WM_ICON is a list of width, height and width x height ARGB pixels, once per size.
read -r sizes visible <<<"$(xprop -id "$window" -notype 32c _NET_WM_ICON | sed -n 's/^_NET_WM_ICON = //p' |
    tr -d ' ' | tr ',' '\n' | awk '
        remaining == 0 && !width { width = $1; next }
        remaining == 0 && !height { height = $1; remaining = width * height; sizes = sizes width "x" height ","; next }
        { if (int($1 / 16777216) > 0) opaque++; if (--remaining == 0) { width = 0; height = 0 } }
        END { print (sizes == "" ? "-" : sizes), opaque + 0 }')"
[ "$sizes" != "-" ] || fail "the window has no _NET_WM_ICON"
case ",$sizes" in *,16x16,*) ;; *) fail "_NET_WM_ICON has no 16x16 icon (sizes $sizes)" ;; esac
case ",$sizes" in *,128x128,*) ;; *) fail "_NET_WM_ICON has no 128x128 icon (sizes $sizes)" ;; esac
[ "$visible" -gt 0 ] || fail "_NET_WM_ICON is fully transparent"

[ $status -eq 0 ] && echo "window $window: WM_CLASS \"$instance\", \"$class\"; icon sizes $sizes"
exit $status
