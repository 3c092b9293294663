#!/usr/bin/env bash
# Checks the Debian packages that scripts/package.sh made, without installing them: both are
# there, lintian finds no error (its other tags are listed), each holds exactly its files of
# packaging/installed-files.txt under /usr, the Depends of vaultrix-cli names no library
# of the desktop stack (Qt Gui, Quick, Qml, Widgets, OpenGL, EGL, X11 and the like), and
# vaultrix recommends Qt's translations.
# Every check runs and reports; the exit status is 1 when any failed.
set -uo pipefail
cd "$(dirname "$0")/.."
packages=${1:-${VAULTRIX_PACKAGE_BUILD_DIR:-build-package}/packages}
status=0
pass() { echo "ok: $*"; }
fail() {
    echo "FAIL: $*" >&2
    status=1
}

declare -A deb
for package in vaultrix vaultrix-cli; do
    found=("$packages/${package}"_*.deb)
    if [ ${#found[@]} -ne 1 ] || [ ! -f "${found[0]}" ]; then
        fail "no single $package package in $packages"
        continue
    fi
    deb[$package]=${found[0]}
    pass "$package: ${found[0]}"
done
[ ${#deb[@]} -eq 2 ] || exit 1

# Lintian: errors fail; warnings and information are shown for the record.
tags=$(lintian --fail-on error --display-info --pedantic --tag-display-limit 0 "${deb[@]}" 2>&1)
lintian_status=$?
echo "lintian:"
grep -v -e 'running with root privileges is not recommended' -e '^N:' <<<"$tags" | sed 's/^/  /'
if [ $lintian_status -eq 0 ]; then
    pass "lintian reports no error"
else
    fail "lintian reports errors (status $lintian_status)"
fi

for package in vaultrix vaultrix-cli; do
    expected=$(awk -v p="$package" '!/^#/ && $1 == p { print "usr/" $2 }' packaging/installed-files.txt | sort)
    actual=$(dpkg-deb -c "${deb[$package]}" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | sort)
    missing=$(comm -23 <(echo "$expected") <(echo "$actual"))
    unlisted=$(comm -13 <(echo "$expected") <(echo "$actual"))
    if [ -z "$missing" ] && [ -z "$unlisted" ]; then
        pass "$package holds its $(wc -l <<<"$expected") files"
    else
        [ -z "$missing" ] || fail "$package lacks:" $missing
        [ -z "$unlisted" ] || fail "$package holds files not listed for it:" $unlisted
    fi
done

# The command line must install on a machine without a desktop.
gui='^(libqt6(gui|widgets|quick|qml|opengl|svg|xcbqpa|wayland)[^ ]*|libgl1[^ ]*|libglx[^ ]*|libopengl[^ ]*|libegl[^ ]*|libgles[^ ]*|libx11[^ ]*|libxcb[^ ]*|libxkbcommon[^ ]*|libwayland[^ ]*|libvulkan[^ ]*|qml6-module-[^ ]*|qt6-qpa-plugins)$'
depends=$(dpkg-deb -f "${deb[vaultrix-cli]}" Depends)
desktop_stack=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*//; s/^ *//; s/ *$//' | grep -E "$gui" | sort -u | tr '\n' ' ')
if [ -z "$desktop_stack" ]; then
    pass "vaultrix-cli Depends names no desktop library: $depends"
else
    fail "vaultrix-cli Depends names desktop libraries: $desktop_stack"
fi

# Qt's own dialog texts are translated only where its catalogues are installed.
recommends=$(dpkg-deb -f "${deb[vaultrix]}" Recommends)
if tr ',|' '\n\n' <<<"$recommends" | sed 's/(.*//; s/^ *//; s/ *$//' | grep -qx 'qt6-translations-l10n'; then
    pass "vaultrix Recommends qt6-translations-l10n: $recommends"
else
    fail "vaultrix does not recommend qt6-translations-l10n (Recommends: $recommends)"
fi

exit $status
