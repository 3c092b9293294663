#!/usr/bin/env bash
# Cross-builds the Windows x86-64 programs, and the tests that run under Wine, into build-windows/.
# VAULTRIX_WINDOWS_SDK: a folder holding the SDK tarball (default ../shared/windows-sdk) or an
# unpacked Qt-for-MinGW prefix with OpenSSL. VAULTRIX_JOBS limits the parallel jobs (default: all
# cores). Extra arguments go to cmake --build.
set -euo pipefail
vaultrix_root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$vaultrix_root"
. scripts/windows/common.sh

vaultrix_windows_install_deps
prefix=$(vaultrix_windows_sdk_prefix)
build_dir=${VAULTRIX_WINDOWS_BUILD_DIR:-build-windows}

if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$vaultrix_root/cmake/toolchains/mingw-w64-x86_64.cmake" \
        -DVAULTRIX_WINDOWS_QT="$prefix" -DQT_HOST_PATH=/usr \
        -DVAULTRIX_BUILD_BENCH=OFF
else
    # The SDK may have moved (a new cache folder after a new tarball).
    cmake "$build_dir" -DVAULTRIX_WINDOWS_QT="$prefix"
fi
cmake --build "$build_dir" --parallel "${VAULTRIX_JOBS:-$(nproc)}" "$@"
