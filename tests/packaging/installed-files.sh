#!/usr/bin/env bash
# Installs the build into a staging prefix and checks what lands there: exactly the files of
# packaging/installed-files.txt; a desktop entry and AppStream metadata that their validators
# accept and that point at each other; an icon in every size folder for the entry's Icon name,
# each PNG of the size its folder says; man pages that render without warnings; a completion
# file that registers itself with bash.
# Usage: installed-files.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1 source=$2
id=org.vaultrix.Vaultrix
root=$(mktemp -d "${TMPDIR:-/tmp}/vaultrix-stage.XXXXXX")
trap 'rm -rf "$root"' EXIT
prefix=$root/usr
source "$(dirname "$0")/failures.sh"

if ! cmake --install "$build" --prefix "$prefix" >"$root/install.log" 2>&1; then
    cat "$root/install.log" >&2
    fail "cmake --install failed"
    exit 1
fi

expected=$(awk '!/^#/ && NF { print $2 }' "$source/packaging/installed-files.txt" | sort)
actual=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | sort)
missing=$(comm -23 <(echo "$expected") <(echo "$actual"))
unlisted=$(comm -13 <(echo "$expected") <(echo "$actual"))
[ -z "$missing" ] || fail "not installed: $missing"
[ -z "$unlisted" ] || fail "installed but not in packaging/installed-files.txt: $unlisted"

desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml

# The validator's hints are advice; its warnings and errors fail the entry.
report=$(desktop-file-validate "$desktop" 2>&1)
if [ $? -ne 0 ] || grep -Eq ': (error|warning): ' <<<"$report"; then
    fail "desktop-file-validate: $report"
fi
[ -n "$report" ] && echo "desktop-file-validate: $report"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate rejects $metainfo"
# The tree check also finds the desktop entry the metadata names as its launchable.
appstreamcli validate-tree --no-net "$root" >"$root/tree.log" 2>&1 || {
    cat "$root/tree.log" >&2
    fail "appstreamcli validate-tree rejects the installed tree"
}

icon=$(sed -n 's/^Icon=//p' "$desktop")
[ "$icon" = "$id" ] || fail "desktop entry Icon=$icon, expected $id"
for folder in "$prefix"/share/icons/hicolor/*/apps; do
    size=$(basename "$(dirname "$folder")")
    if [ "$size" = scalable ]; then
        [ -f "$folder/$icon.svg" ] || fail "no scalable $icon.svg"
        continue
    fi
    dimensions=$(file -b "$folder/$icon.png" 2>/dev/null | sed -n 's/^PNG image data, \([0-9]*\) x \([0-9]*\),.*/\1x\2/p')
    [ "$dimensions" = "$size" ] || fail "$size/apps/$icon.png is ${dimensions:-not a PNG}"
done

for page in "$prefix"/share/man/man1/*.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done

completion=$prefix/share/bash-completion/completions/vaultrix-cli
bash --norc --noprofile -c 'source "$1" && complete -p vaultrix-cli' _ "$completion" >/dev/null ||
    fail "the completion does not register for vaultrix-cli"

exit $status
