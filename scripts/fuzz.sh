#!/usr/bin/env bash
# Builds the media file fuzzer with clang (libFuzzer, AddressSanitizer, UBSan) in build-fuzz/
# and runs it for the given number of seconds (default 60). Only the fuzz target is built.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build_dir=${VAULTRIX_FUZZ_BUILD_DIR:-build-fuzz}
if ! command -v clang++ >/dev/null; then
    bash scripts/install-deps.sh
fi
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    generator=()
    command -v ninja >/dev/null && generator=(-G Ninja)
    CC=clang CXX=clang++ cmake -S . -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVAULTRIX_FUZZ=ON -DVAULTRIX_BUILD_TESTS=OFF -DVAULTRIX_BUILD_BENCH=OFF
fi
cmake --build "$build_dir" --target fuzz_mediafile --parallel "${VAULTRIX_JOBS:-$(nproc)}"
corpus=$(mktemp -d "${TMPDIR:-/tmp}/vaultrix-fuzz.XXXXXX")
trap 'rm -rf "$corpus"' EXIT
# Seeds: a supported name with the loaded key's slots over a padded head, and a bare one.
printf '\x15\x00\x34\x08IMG_0001' > "$corpus/slots"
printf '\x01\x00\x00\x01A' > "$corpus/bare"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
"$build_dir/fuzz/fuzz_mediafile" -max_total_time="$seconds" -max_len=4096 -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 "$corpus"
