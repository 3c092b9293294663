#!/usr/bin/env bash
# Pictures of the views for the README: runs the interface in a real window under Xvfb, once in
# English and once in Japanese, each time with a fresh temporary home, and writes the PNGs into
# docs/ (or the folder given as the first argument). Builds the driver first if it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

out=$(realpath -m "${1:-docs}")
build_dir=${VAULTRIX_BUILD_DIR:-build}
driver="$build_dir/tests/e2e/vaultrix_screenshots"
if [ ! -x "$driver" ]; then
    VAULTRIX_BUILD_DIR="$build_dir" bash scripts/build.sh --target vaultrix_screenshots
fi
mkdir -p "$out"

# A failed run leaves no temporary home behind.
root=
trap '[ -z "$root" ] || rm -rf "$root"' EXIT
for language in en:4 ja:11; do
    suffix=${language%%:*}
    id=${language##*:}
    root=$(mktemp -d "${TMPDIR:-/tmp}/vaultrix-shots.XXXXXX")
    mkdir -p "$root/home/Documents" "$root/config/ORG_NAME" "$root/data" "$root/cache" "$root/runtime"
    chmod 700 "$root/runtime"
    # The language choice as the settings view stores it.
    printf '[General]\nlanguage=%s\n' "$id" >"$root/config/ORG_NAME/APP_NAME.ini"
    HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" \
        XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/runtime" \
        LANGUAGE= LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND=software \
        QT_SCALE_FACTOR=1 QT_ENABLE_HIGHDPI_SCALING=0 \
        xvfb-run --auto-servernum --server-args="-screen 0 1280x800x24 -dpi 96" \
        "$driver" "$out" "-$suffix"
    rm -rf "$root"
    root=
done
