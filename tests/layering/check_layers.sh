#!/usr/bin/env bash
# The layering of the libraries: lower folders include nothing from higher ones, and the command
# line tool loads no GUI library. Arguments: the source folder and the vaultrix-cli executable.
set -uo pipefail
src=$1/src
cli=$2
status=0

# folder: the folders its sources may include from (besides its own and system headers)
declare -A allowed=(
    [platform]="platform"
    [crypto]="crypto"
    [media]="media crypto platform"
    [keys]="keys media crypto platform"
    [cli]="cli keys media crypto platform"
    [settings]="settings factsystem frame app crypto platform"
)
for folder in "${!allowed[@]}"; do
    while IFS= read -r line; do
        file=${line%%:*}
        header=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$line")
        top=${header%%/*}
        [ "$top" = "$header" ] && top="(top level)"
        if [[ " ${allowed[$folder]} " != *" $top "* ]]; then
            echo "layering: $file includes \"$header\" from above its layer"
            status=1
        fi
    done < <(grep -rHE '^\s*#\s*include\s+"' "$src/$folder" --include='*.h' --include='*.cpp')
done

# The cli folder's sources are compiled once for the tool; make sure the tool's binary agrees.
if ! libraries=$(ldd "$cli"); then
    echo "layering: ldd cannot read $cli"
    exit 1
fi
if gui=$(grep -E 'libQt6(Gui|Widgets|Qml|Quick|OpenGL)|libEGL\.|libGL(X)?\.|libOpenGL|libX11|libxcb' <<<"$libraries"); then
    echo "layering: vaultrix-cli loads GUI libraries:"
    echo "$gui"
    status=1
fi
if nm -C "$cli" | grep -q 'Application::loadUserInterface'; then
    echo "layering: vaultrix-cli carries the desktop application code"
    status=1
fi
[ "$status" = 0 ] && echo "layering: platform, crypto < media < keys < cli hold, settings takes crypto not media; vaultrix-cli loads $(wc -l <<<"$libraries") libraries, none of the desktop stack"
exit "$status"
