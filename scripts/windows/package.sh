#!/usr/bin/env bash
# Deploys the Windows build (scripts/windows/build.sh) into build-windows/dist/Vaultrix-<version>/
# and makes from it a zip and a per-user NSIS installer in build-windows/. What goes in is found,
# not copied wholesale: the DLLs from the import tables of the programs, plugins and QML plugins
# (x86_64-w64-mingw32-objdump -p, followed recursively), the QML modules from the imports of the
# program's QML files (qmlimportscanner). A DLL that is neither deployed nor part of Windows stops
# the script.
set -euo pipefail
vaultrix_root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$vaultrix_root"
. scripts/windows/common.sh

bash scripts/windows/build.sh
prefix=$(vaultrix_windows_sdk_prefix)
build_dir=${VAULTRIX_WINDOWS_BUILD_DIR:-build-windows}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
name="Vaultrix-$version"
dist="$vaultrix_root/$build_dir/dist/$name"
rm -rf "$build_dir/dist"
mkdir -p "$dist"

objdump=x86_64-w64-mingw32-objdump
compiler=x86_64-w64-mingw32-g++-posix
# Where a DLL the programs import may come from, first match wins.
search=("$prefix/bin")
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
    search+=("$(dirname "$(readlink -f "$($compiler -print-file-name=$dll)")")")
done
# Wine's own implementation of each Windows DLL: what is found here Windows provides.
wine_system=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows

imports() { "$objdump" -p "$1" | sed -n 's/^\s*DLL Name: //p'; }

declare -A deployed=() system=()
# Puts the DLLs that file imports, and theirs, beside the programs.
deploy_imports() {
    local dll lower found folder
    for dll in $(imports "$1"); do
        lower=${dll,,}
        [ -n "${deployed[$lower]:-}" ] || [ -n "${system[$lower]:-}" ] && continue
        found=
        for folder in "${search[@]}"; do
            if [ -f "$folder/$dll" ]; then found="$folder/$dll"; break; fi
        done
        if [ -n "$found" ]; then
            deployed[$lower]=1
            cp "$found" "$dist/"
            deploy_imports "$found"
        elif [ -f "$wine_system/$lower" ] || [[ $lower == api-ms-win-* ]]; then
            system[$lower]=1
        else
            echo "$1 imports $dll, which is neither in the SDK nor part of Windows" >&2
            exit 1
        fi
    done
}

cp "$build_dir/src/vaultrix.exe" "$build_dir/src/cli/vaultrix-cli.exe" "$dist/"
deploy_imports "$dist/vaultrix.exe"
deploy_imports "$dist/vaultrix-cli.exe"

# Plugins Qt loads at run time: the platform, the widget style of the file dialogs' host, the
# SVG images and icon. No TLS plugin: nothing uses Qt Network.
for plugin in platforms/qwindows.dll styles/qwindowsvistastyle.dll imageformats/qsvg.dll \
    iconengines/qsvgicon.dll; do
    mkdir -p "$dist/plugins/$(dirname "$plugin")"
    cp "$prefix/plugins/$plugin" "$dist/plugins/$plugin"
    deploy_imports "$dist/plugins/$plugin"
done

# QML modules the views import. QtQuick.Controls imports the style in use only, and the program
# sets the Basic style: the other styles (and the native style the Windows one builds on) never
# load. The dialogs' Qt Quick implementation is what Qt falls back on where it cannot show a
# native dialog, so it goes in with the modules it imports.
modules=$(/usr/lib/qt6/libexec/qmlimportscanner -rootPath resources/qml -importPath "$prefix/qml" 2>/dev/null \
    | sed -n 's/^ *"path": "\(.*\)",\{0,1\}$/\1/p' | sort -u)
modules+=$'\n'"$prefix/qml/QtQuick/Dialogs/quickimpl"$'\n'"$prefix/qml/Qt/labs/folderlistmodel"
while IFS= read -r module; do
    [ -n "$module" ] || continue
    relative=${module#"$prefix/qml/"}
    case "$relative" in
        QtQuick/Controls/Fusion* | QtQuick/Controls/Material* | QtQuick/Controls/Imagine* | \
        QtQuick/Controls/Universal* | QtQuick/Controls/Windows* | QtQuick/NativeStyle*) continue ;;
    esac
    [ -f "$module/qmldir" ] || { echo "QML module without qmldir: $module" >&2; exit 1; }
    mkdir -p "$dist/qml/$relative"
    # The module's own files, and folders of it that are no module of their own and no variant
    # for another style ("+Material").
    find "$module" -mindepth 1 -maxdepth 1 -type f ! -name '*.qmltypes' -exec cp {} "$dist/qml/$relative/" \;
    for folder in "$module"/*/; do
        folder=${folder%/}
        [ -d "$folder" ] && [ ! -f "$folder/qmldir" ] || continue
        mkdir -p "$dist/qml/$relative/$(basename "$folder")"
        (cd "$folder" && find . -path './+*' -prune -o -type f ! -name '*.qmltypes' -print0 \
            | xargs -0 -I{} cp --parents {} "$dist/qml/$relative/$(basename "$folder")/")
    done
    for dll in "$dist/qml/$relative"/*.dll; do
        [ -f "$dll" ] && deploy_imports "$dll"
    done
done <<<"$modules"

# Qt's own texts in the Japanese interface (its file dialogs, the buttons of its dialogs): its
# base catalogue, the one the program loads, 130 kB. From the SDK where it has translations, else
# from Debian's qt6-translations-l10n of the same Qt version (a catalogue is the same file on
# every system).
catalogue=
for folder in "$prefix/translations" "$(qtpaths6 --query QT_INSTALL_TRANSLATIONS)"; do
    if [ -f "$folder/qtbase_ja.qm" ]; then
        catalogue="$folder/qtbase_ja.qm"
        break
    fi
done
[ -n "$catalogue" ] || { echo "No qtbase_ja.qm in the SDK nor on this system (qt6-translations-l10n)" >&2; exit 1; }
mkdir -p "$dist/translations"
cp "$catalogue" "$dist/translations/"

# Qt finds its plugins, QML modules and translations through this file, whatever folder the
# programs lie in.
printf '[Paths]\nPrefix=.\nPlugins=plugins\nQmlImports=qml\nTranslations=translations\n' >"$dist/qt.conf"

# The notices: the program's, the embedded font's (SIL Open Font License 1.1) and OpenSSL's.
{
    cat packaging/copyright
    printf '\nVaultrix embeds the font Noto Sans CJK, under the SIL Open Font License 1.1'
    if [ -f /usr/share/doc/fonts-noto-cjk/copyright ]; then
        printf '; its copyright file follows.\n\n'
        cat /usr/share/doc/fonts-noto-cjk/copyright
    else
        printf '.\n'
    fi
    printf '\nThe DLLs of Qt 6 are under the GNU Lesser General Public License 3; those of OpenSSL 3\n'
    printf 'under the Apache License 2.0; the run-time DLLs of GCC and MinGW-w64 under the GCC\n'
    printf 'Runtime Library Exception and the MinGW-w64 licence.\n'
} | sed 's/$/\r/' >"$dist/LICENSE.txt"

# Every DLL any deployed file imports is deployed or part of Windows.
for file in "$dist"/*.exe $(find "$dist" -name '*.dll'); do
    for dll in $(imports "$file"); do
        lower=${dll,,}
        if [ -z "${system[$lower]:-}" ] && [ ! -f "$dist/$dll" ]; then
            echo "$file imports $dll, which the deployment lacks" >&2
            exit 1
        fi
    done
done

(cd "$build_dir/dist" && rm -f "../$name-windows-x86_64.zip" && zip -qr9X "../$name-windows-x86_64.zip" "$name")

# The installer's file list, written from the deployed folder so that the uninstaller removes
# exactly what was installed.
list="$build_dir/dist/files.nsh"
uninstall="$build_dir/dist/uninstall.nsh"
: >"$list"
: >"$uninstall"
(cd "$dist" && find . -type d | sort) | while IFS= read -r folder; do
    folder=${folder#./}
    windows=${folder//\//\\}
    if [ "$folder" = . ]; then
        echo 'SetOutPath "$INSTDIR"' >>"$list"
    else
        echo "SetOutPath \"\$INSTDIR\\$windows\"" >>"$list"
    fi
    find "$dist/$folder" -mindepth 1 -maxdepth 1 -type f | sort | while IFS= read -r file; do
        echo "File \"$(readlink -f "$file")\"" >>"$list"
        relative=${file#"$dist/"}
        echo "Delete \"\$INSTDIR\\${relative//\//\\}\"" >>"$uninstall"
    done
done
(cd "$dist" && find . -mindepth 1 -type d | sort -r) | while IFS= read -r folder; do
    folder=${folder#./}
    echo "RMDir \"\$INSTDIR\\${folder//\//\\}\"" >>"$uninstall"
done
makensis -V2 -DVERSION="$version" -DFILES="$(readlink -f "$list")" -DUNINSTALL_FILES="$(readlink -f "$uninstall")" \
    -DLICENSE="$(readlink -f "$dist/LICENSE.txt")" -DICON="$(readlink -f "$build_dir/packaging/windows/vaultrix.ico")" \
    -DOUTFILE="$(readlink -f "$build_dir")/$name-windows-x86_64-setup.exe" packaging/windows/vaultrix.nsi

echo "Deployed: $dist"
echo "Zip:      $build_dir/$name-windows-x86_64.zip"
echo "Setup:    $build_dir/$name-windows-x86_64-setup.exe"
