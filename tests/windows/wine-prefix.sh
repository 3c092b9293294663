#!/usr/bin/env bash
# Makes the template Wine prefix of one test run (the CTest fixture of the Windows tests):
# initialised once, as a new user's Windows would be, so that each test starts from a copy of it
# in well under a second instead of waiting for a new prefix to be set up.
set -euo pipefail
template=${1:?usage: wine-prefix.sh TEMPLATE}
rm -rf "$template" "$template.home"
mkdir -p "$template.home"
export WINEPREFIX="$template" HOME="$template.home"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
wine wineboot --init >/dev/null 2>&1 || true
wineserver -w
[ -f "$template/user.reg" ] || { echo "wineboot made no prefix in $template" >&2; exit 1; }
# Wine links the user's Documents, Desktop, ... to the Unix home; on Windows they are folders of
# the profile, and each test must get its own.
for link in "$template"/drive_c/users/*/*; do
    if [ -L "$link" ]; then
        rm "$link"
        mkdir "$link"
    fi
done
rm -rf "$template.home"
