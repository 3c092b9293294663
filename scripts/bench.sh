#!/usr/bin/env bash
# Builds and runs the decryption benchmark: one 1 GiB .MO_ and 200 .JP_ of 8 MiB, decrypted
# through the program's batch path and copied with cp in the same run. Needs about 4.5 GiB free
# in the work folder (default: the system temporary folder). Then does the same for vaultrix-cli.
# Extra arguments go to both programs, e.g. --work /path, --rounds 5, --large-mib 4096.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${VAULTRIX_BUILD_DIR:-build}
# A build folder configured before the benchmark existed learns about it here.
if [ -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S . -B "$build_dir" -DVAULTRIX_BUILD_BENCH=ON >/dev/null
fi
bash scripts/build.sh --target vaultrix_bench bench_cli
status=0
"$build_dir/bench/vaultrix_bench" "$@" || status=$?

# Command line tool: vaultrix-cli decrypt, run as a child process on inputs of the same shape
# (same options), against cp with the same goals; its peak memory is taken by bench/cli/peakrss.
echo
"$build_dir/bench/cli/bench_cli" --cli "$build_dir/src/cli/vaultrix-cli" "$@" || status=$?
exit "$status"
