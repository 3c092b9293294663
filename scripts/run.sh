#!/usr/bin/env bash
# Installs what is missing, builds and starts Vaultrix.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh --target vaultrix
exec "${VAULTRIX_BUILD_DIR:-build}/src/vaultrix"
