#!/usr/bin/env bash
# Builds the Windows programs and tests (scripts/windows/build.sh) and runs the tests under Wine,
# each in its own prefix (tests/windows/wine.sh). Extra arguments go to ctest.
set -euo pipefail
vaultrix_root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$vaultrix_root"
bash scripts/windows/build.sh
ctest --test-dir "${VAULTRIX_WINDOWS_BUILD_DIR:-build-windows}" --output-on-failure \
    --parallel "${VAULTRIX_JOBS:-$(nproc)}" "$@"
