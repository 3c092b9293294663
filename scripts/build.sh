#!/usr/bin/env bash
# Configures and builds into build/ (build-asan/ with VAULTRIX_SANITIZE=1). Extra arguments go to cmake --build.
# VAULTRIX_JOBS limits the parallel jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${VAULTRIX_BUILD_DIR:-build}
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${VAULTRIX_SANITIZE:-0}" = 1 ]; then
    build_dir=${VAULTRIX_BUILD_DIR:-build-asan}
    options=(-DCMAKE_BUILD_TYPE=Debug -DVAULTRIX_SANITIZE=ON)
fi
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S . -B "$build_dir" "${generator[@]}" "${options[@]}"
fi
cmake --build "$build_dir" --parallel "${VAULTRIX_JOBS:-$(nproc)}" "$@"
