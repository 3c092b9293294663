#!/usr/bin/env bash
# Builds and runs the decryption benchmark: one 1 GiB .MO_, 200 .JP_ of 8 MiB and 2000 .JP_ of
# 100 KiB, decrypted through the desktop program's batch path and by vaultrix-cli, against cp on
# the same inputs in the same run. Needs about 6 GiB free in the work folder (default: the system
# temporary folder). Extra arguments go to the benchmark, e.g. --work /path, --rounds 5, --large-mib 4096.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${VAULTRIX_BUILD_DIR:-build}
# A build folder configured before the benchmark existed learns about it here.
if [ -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S . -B "$build_dir" -DVAULTRIX_BUILD_BENCH=ON >/dev/null
fi
bash scripts/build.sh --target vaultrix_bench bench_flush
status=0
"$build_dir/bench/vaultrix_bench" --cli "$build_dir/src/cli/vaultrix-cli" "$@" || status=$?
# What the flush costs: the engine with and without it, against cp and cp + sync -f. It takes
# only --work and --rounds of the arguments.
flush_arguments=()
while [ $# -gt 0 ]; do
    case $1 in
    --work | --rounds) flush_arguments+=("$1" "${2:-}"); shift 2 || shift ;;
    *) shift ;;
    esac
done
echo
"$build_dir/bench/bench_flush" "${flush_arguments[@]}" || status=$?
exit "$status"
