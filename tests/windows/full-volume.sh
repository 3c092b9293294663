#!/usr/bin/env bash
# Runs a command with a folder on a small tmpfs that cannot hold 64 KiB, the full disk a Windows
# program meets, given to it as VAULTRIX_FULL_FOLDER (a Z: path). Mounting needs root, as CI
# runs; otherwise the command runs without it and its case says why it skips.
#   full-volume.sh <command> [arguments]
set -u
if [ "$(id -u)" != 0 ]; then
    echo "full-volume.sh: no small volume (mounting needs root)" >&2
    exec "$@"
fi
root=$(mktemp -d "${TMPDIR:-/tmp}/vaultrix-full.XXXXXX")
volume="$root/volume"
cleanup() {
    mountpoint -q "$volume" && umount "$volume"
    rm -rf "$root"
}
trap cleanup EXIT
mkdir "$volume"
mount -t tmpfs -o size=32k,mode=0777 vaultrix-full "$volume" || exit 1
export VAULTRIX_FULL_FOLDER="Z:${volume//\//\\}"
"$@"
