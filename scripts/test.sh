#!/usr/bin/env bash
# Installs what is missing, builds and runs every test headless.
# VAULTRIX_SANITIZE=1 does the same in build-asan/ under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
build_dir=${VAULTRIX_BUILD_DIR:-build}
if [ "${VAULTRIX_SANITIZE:-0}" = 1 ]; then
    build_dir=${VAULTRIX_BUILD_DIR:-build-asan}
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
fi
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build_dir" --output-on-failure --parallel "${VAULTRIX_JOBS:-$(nproc)}" "$@"
