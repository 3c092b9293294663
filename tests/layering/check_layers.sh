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
)

# The desktop library, floor by floor, lowest first. The settings manager and the fact system are
# tools standing in settings/ and factsystem/, while the rest of frame/ (the tool box that makes
# them, the core plugin that adjusts the settings' metadata, the QML global object that hands out
# the settings manager) stands above settings/: so the base of every tool, frame/tool, is a floor
# of its own beneath them all. The QML facades are the files at the top level of src/.
beneath_desktop="keys media crypto platform"
allowed[frame/tool]="frame/tool"
allowed[factsystem]="factsystem frame/tool $beneath_desktop"
allowed[settings]="settings factsystem frame/tool $beneath_desktop"
allowed[frame]="frame frame/tool settings factsystem $beneath_desktop"
allowed["(top level)"]="(top level) frame frame/tool settings factsystem $beneath_desktop"
allowed[app]="app (top level) frame frame/tool settings factsystem $beneath_desktop"

# The #include lines of one floor's sources: a folder, the files at the top level of src/, or one
# class carved out of a folder (its header and source).
floor_includes() {
    local pattern='^\s*#\s*include\s+"'
    case $1 in
    "(top level)") grep -HE "$pattern" "$src"/*.h "$src"/*.cpp ;;
    */*) grep -HE "$pattern" "$src/$1.h" "$src/$1.cpp" ;;
    *) grep -rHE "$pattern" "$src/$1" --include='*.h' --include='*.cpp' ;;
    esac
}

for folder in "${!allowed[@]}"; do
    while IFS= read -r line; do
        file=${line%%:*}
        header=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$line")
        top=${header%%/*}
        [ "$top" = "$header" ] && top="(top level)"
        [ -n "${allowed[${header%.h}]+set}" ] && top=${header%.h}
        if [[ " ${allowed[$folder]} " != *" $top "* ]]; then
            echo "layering: $file includes \"$header\" from above its layer"
            status=1
        fi
    done < <(floor_includes "$folder")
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
[ "$status" = 0 ] && echo "layering: in the desktop library frame/tool < factsystem < settings < frame < facades < app hold"
[ "$status" = 0 ] && echo "layering: platform, crypto < media < keys < cli hold; vaultrix-cli loads $(wc -l <<<"$libraries") libraries, none of the desktop stack"
exit "$status"
