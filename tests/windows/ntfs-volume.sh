#!/usr/bin/env bash
# Runs a command with an NTFS volume that keeps alternate data streams: a small image made with
# mkntfs, mounted through ntfs-3g (FUSE) with its Windows stream names ("file:stream"), which
# is how Wine reaches a stream. Before the command, a stream is left on EARLIER.JPG from Linux,
# as an earlier run on Windows would have left it; the folder reaches the Windows program as
# VAULTRIX_NTFS_FOLDER (a Z: path). Mounting needs root, as CI runs; otherwise the command runs
# without the volume and its case says why it skips.
#   ntfs-volume.sh <command> [arguments]
set -u
if [ "$(id -u)" != 0 ] || ! command -v mkntfs >/dev/null || ! command -v ntfs-3g >/dev/null || [ ! -e /dev/fuse ]; then
    echo "ntfs-volume.sh: no NTFS volume (needs root, mkntfs, ntfs-3g and /dev/fuse)" >&2
    exec "$@"
fi
root=$(mktemp -d "${TMPDIR:-/tmp}/vaultrix-ntfs.XXXXXX")
volume="$root/volume"
cleanup() {
    if mountpoint -q "$volume"; then
        umount "$volume" 2>/dev/null || fusermount -u "$volume" 2>/dev/null || umount -l "$volume"
    fi
    rm -rf "$root"
}
trap cleanup EXIT
mkdir "$volume"
truncate -s 8M "$root/ntfs.img"
mkntfs -F -Q -q "$root/ntfs.img" >/dev/null 2>&1 || exit 1
ntfs-3g -o streams_interface=windows "$root/ntfs.img" "$volume" || exit 1
printf 'photo' >"$volume/EARLIER.JPG"
printf 'mark of an earlier run' >"$volume/EARLIER.JPG:vaultrix.slots-sha256"
# A stream, not a file whose name holds a colon.
getfattr --only-values -n ntfs.streams.list "$volume/EARLIER.JPG" 2>/dev/null | grep -q vaultrix.slots-sha256 || {
    echo "ntfs-volume.sh: ntfs-3g kept no stream" >&2
    exit 1
}
export VAULTRIX_NTFS_FOLDER="Z:${volume//\//\\}"
"$@"
status=$?
# The mark the program gave its output is in a stream of it.
if [ "$status" = 0 ] && [ "$(cat "$volume/OUTPUT.JPG:vaultrix.slots-sha256" 2>/dev/null)" != "this run's mark" ]; then
    echo "ntfs-volume.sh: no stream with the program's mark on OUTPUT.JPG" >&2
    status=1
fi
# Nothing the program wrote may have become a file named like a stream.
if ls -A "$volume" | grep -q ':'; then
    echo "ntfs-volume.sh: a stream name became a file name:" $(ls -A "$volume") >&2
    status=1
fi
exit $status
