# Shared by the scripts in scripts/windows/: the Debian packages of the cross build and the SDK.
# Sourced, not run.

# Installs the Debian 12 packages of the Windows build, its Wine tests and its packaging;
# only what is missing. The host Qt tools come with scripts/install-deps.sh.
vaultrix_windows_install_deps() {
    bash "$vaultrix_root/scripts/install-deps.sh"
    local packages=(
        g++-mingw-w64-x86-64-posix wine wine64 nsis qt6-shader-baker qt6-shadertools-dev
        icoutils librsvg2-bin zip unzip xz-utils file xvfb xauth ntfs-3g attr e2fsprogs bsdutils mount
    )
    local missing=() package
    for package in "${packages[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    # wine (the 32-bit loader) is not needed; wine64 is, and Debian ships both from one source.
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" </dev/null
}

# Prints the Qt-for-MinGW prefix named by VAULTRIX_WINDOWS_SDK: that folder itself when it is one
# (lib/cmake/Qt6/qt.toolchain.cmake), else the tarball in it, unpacked once into a cache folder
# named by the tarball's checksum. Nothing is ever unpacked into the source tree.
vaultrix_windows_sdk_prefix() {
    local sdk=${VAULTRIX_WINDOWS_SDK:-$vaultrix_root/../shared/windows-sdk}
    if [ -f "$sdk/lib/cmake/Qt6/qt.toolchain.cmake" ]; then
        (cd "$sdk" && pwd)
        return 0
    fi
    local tarball
    tarball=$(ls "$sdk"/qt-*-mingw-w64-x86_64.tar.xz 2>/dev/null | head -n 1)
    if [ -z "$tarball" ]; then
        echo "No Windows SDK at $sdk (neither a Qt-for-MinGW prefix nor its tarball)" >&2
        return 1
    fi
    local sum cache
    sum=$(sha256sum "$tarball" | cut -c1-16)
    cache=${XDG_CACHE_HOME:-$HOME/.cache}/vaultrix-windows-sdk/$sum
    if [ ! -f "$cache/windows-sdk/lib/cmake/Qt6/qt.toolchain.cmake" ]; then
        echo "Unpacking $tarball into $cache" >&2
        rm -rf "$cache.partial"
        mkdir -p "$cache.partial"
        tar xJf "$tarball" -C "$cache.partial"
        rm -rf "$cache"
        mv "$cache.partial" "$cache"
    fi
    echo "$cache/windows-sdk"
}

# Tells whether VAULTRIX_WINDOWS_SDK (or its default) names an SDK at all.
vaultrix_windows_sdk_present() {
    local sdk=${VAULTRIX_WINDOWS_SDK:-$vaultrix_root/../shared/windows-sdk}
    [ -f "$sdk/lib/cmake/Qt6/qt.toolchain.cmake" ] || ls "$sdk"/qt-*-mingw-w64-x86_64.tar.xz >/dev/null 2>&1
}
