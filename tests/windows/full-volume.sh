#!/usr/bin/env bash
# Runs a command with two full disks of the kinds a Windows program meets, given to it as Z:
# paths: VAULTRIX_FULL_FOLDER on a small tmpfs that cannot hold 64 KiB (a write fails), and
# VAULTRIX_UNFLUSHABLE_FOLDER on a file system whose storage is full underneath it (the write
# goes into the cache and only the flush fails, as on a failing card or a full thin volume): an
# ext4 without journal on a loop device whose image lives on a tmpfs already filled up. Mounting
# needs root, as CI runs; a folder that cannot be had is left out and its case says why it skips.
#   full-volume.sh <command> [arguments]
set -u
if [ "$(id -u)" != 0 ]; then
    echo "full-volume.sh: no small volume (mounting needs root)" >&2
    exec "$@"
fi
root=$(mktemp -d "${TMPDIR:-/tmp}/vaultrix-full.XXXXXX")
volume="$root/volume"
storage="$root/storage"
unflushable="$root/unflushable"
loop=
cleanup() {
    mountpoint -q "$volume" && umount "$volume"
    # The cache the flush could not write is thrown away with the file system.
    mountpoint -q "$unflushable" && { umount "$unflushable" 2>/dev/null || umount -l "$unflushable"; }
    [ -n "$loop" ] && losetup -d "$loop"
    mountpoint -q "$storage" && umount "$storage"
    rm -rf "$root"
}
trap cleanup EXIT
mkdir "$volume" "$storage" "$unflushable"
mount -t tmpfs -o size=32k,mode=0777 vaultrix-full "$volume" || exit 1
export VAULTRIX_FULL_FOLDER="Z:${volume//\//\\}"

if command -v losetup >/dev/null && command -v mkfs.ext4 >/dev/null \
    && mount -t tmpfs -o size=4m vaultrix-storage "$storage" \
    && truncate -s 16M "$storage/image" && mkfs.ext4 -q -O ^has_journal "$storage/image" \
    && loop=$(losetup -f --show "$storage/image" 2>/dev/null) && mount "$loop" "$unflushable"; then
    chmod 0777 "$unflushable"
    # Every block the image does not have yet now fails to be written.
    dd if=/dev/zero of="$storage/filler" bs=64k 2>/dev/null
    sync
    export VAULTRIX_UNFLUSHABLE_FOLDER="Z:${unflushable//\//\\}"
else
    echo "full-volume.sh: no volume whose storage is full (needs losetup, mkfs.ext4 and a free loop device)" >&2
fi
"$@"
