#!/usr/bin/env bash
# Builds and runs the thumbnail memory benchmark: the desktop program decrypts 1000 encrypted
# 12-megapixel JPEGs (4000x3000, flat fields: about 190 KiB each) through its decrypt view and
# every result row is scrolled into view until its thumbnail shows; the same run with a
# one-pixel picture for every row is the baseline. Prints both peak resident sizes, their
# ratio, and whether the peak stays under the goal. Needs about 600 MB free in the work folder
# (default: the system temporary folder); a real window on Xvfb where it is installed.
# Arguments: [--work DIR] [--files N] [--goal-mib N].
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${VAULTRIX_BUILD_DIR:-build}
work_parent=${TMPDIR:-/tmp}
files=1000
goal_mib=400
while [ $# -gt 0 ]; do
    case $1 in
    --work) work_parent=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --goal-mib) goal_mib=$2; shift 2 ;;
    *) echo "usage: $0 [--work DIR] [--files N] [--goal-mib N]" >&2; exit 2 ;;
    esac
done
# A build folder configured before the benchmark existed learns about it here.
if [ -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S . -B "$build_dir" -DVAULTRIX_BUILD_BENCH=ON >/dev/null
fi
bash scripts/build.sh --target bench_thumbnails peakrss
work=$(mktemp -d "$work_parent/vaultrix-thumbs-XXXXXX")
trap 'rm -rf "$work"' EXIT
window=()
if command -v Xvfb >/dev/null; then
    window=(bash tests/xvfb.sh)
else
    export QT_QPA_PLATFORM=offscreen
fi
bench="$build_dir/bench/bench_thumbnails"
echo "Making $files inputs in $work ..."
"$bench" prepare "$work" "$files"
# Peak resident KiB of one run through the launcher; what the run did goes to its log.
peak() {
    local line
    line=$("${window[@]}" "$build_dir/bench/peakrss" "$bench" run "$work" "$1" 2>"$work/$1.log" | tail -n 1)
    if [ "${line#* }" != 0 ]; then
        echo "the run with thumbnails $1 failed:" >&2
        grep -v '^QDEBUG\|^System reported\|^langID' "$work/$1.log" >&2 || true
        return 1
    fi
    grep '^rows pictured\|^scrolling' "$work/$1.log" | sed "s/^/  thumbnails $1, /" >&2
    echo "${line%% *}"
}
baseline=$(peak off)
thumbs=$(peak on)
awk -v base="$baseline" -v with="$thumbs" -v goal="$goal_mib" -v files="$files" 'BEGIN {
    printf "\nDesktop program, %d decrypted 12 MP JPEGs, every row scrolled into view\n", files
    printf "  peak RSS without thumbnails: %7.1f MiB\n", base / 1024
    printf "  peak RSS with thumbnails:    %7.1f MiB (%.2fx the run without)\n", with / 1024, with / base
    printf "  goal: under %d MiB with thumbnails: %s\n", goal, with / 1024 < goal ? "met" : "MISSED"
    exit with / 1024 < goal ? 0 : 1
}'
