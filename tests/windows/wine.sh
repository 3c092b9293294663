#!/usr/bin/env bash
# Runs one Windows program under Wine, the way tests/isolated.sh runs a Linux one: in a fresh
# prefix (a copy of the run's template prefix, tests/windows/wine-prefix.sh) with a fresh home,
# both removed afterwards. The CTest emulator of the Windows build.
#   VAULTRIX_WINE_TEMPLATE  the template prefix of this run (CTest sets it)
#   VAULTRIX_WINE_PATH      Unix folders holding the DLLs the programs load, ':'-separated
# Wine hands no variable whose name begins with QT_ to the Windows process, so those set here go
# into the prefix's HKCU\Environment, which Wine gives every process it starts.
set -u
template=${VAULTRIX_WINE_TEMPLATE:?VAULTRIX_WINE_TEMPLATE names no template prefix}
root=$(mktemp -d "${TMPDIR:-/tmp}/vaultrix-test.XXXXXX")
export WINEPREFIX="$root/prefix"
cleanup() {
    # Only this prefix's server (and what still runs in it) is ended.
    wineserver -k 2>/dev/null
    rm -rf "$root"
}
trap cleanup EXIT

# The Windows system files are shared with the template (hard links, never written by the
# tests); the registry and the user's folders are the test's own.
mkdir -p "$root/home" "$root/config" "$root/data" "$root/cache"
cp -al "$template" "$WINEPREFIX"
for reg in "$WINEPREFIX"/*.reg; do
    rm -f "$reg"
    cp "$template/$(basename "$reg")" "$reg"
done
rm -rf "$WINEPREFIX/drive_c/users"
cp -a "$template/drive_c/users" "$WINEPREFIX/drive_c/users"

export HOME="$root/home"
export XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" XDG_CACHE_HOME="$root/cache"
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

# The DLL folders as Windows paths on drive Z:, which Wine maps to /.
winepath=
IFS=: read -r -a folders <<<"${VAULTRIX_WINE_PATH:-}"
for folder in "${folders[@]}"; do
    [ -n "$folder" ] && winepath+="${winepath:+;}Z:${folder//\//\\}"
done
export WINEPATH="$winepath${WINEPATH:+;$WINEPATH}"

# tests/xvfb.sh asks for a real window, which under Wine is the windows platform drawing through
# Wine's X11 driver; Qt Quick's Direct3D path draws nothing there.
if [ "${QT_QPA_PLATFORM:-}" = xcb ]; then
    export QT_QPA_PLATFORM=windows QT_QUICK_BACKEND=${QT_QUICK_BACKEND:-software}
fi
qt_values=$(env | grep -E '^QT_[A-Za-z0-9_]*=' || true)
if [ -n "$qt_values" ]; then
    entries=$(while IFS= read -r line; do
        name=${line%%=*}
        value=${line#*=}
        value=${value//\\/\\\\}
        value=${value//\"/\\\"}
        printf '"%s"="%s"\n' "$name" "$value"
    done <<<"$qt_values")
    awk -v entries="$entries" '{ print } /^\[Environment\]/ { print entries }' \
        "$WINEPREFIX/user.reg" >"$root/user.reg" && mv "$root/user.reg" "$WINEPREFIX/user.reg"
fi

# Marks the registry as this test's own, for the test that checks the isolation itself.
printf '\n[Software\\\\VaultrixTests]\n"root"="%s"\n' "$root" >>"$WINEPREFIX/user.reg"

wine "$@"
