#!/bin/sh
# Runs OtherWritesBench on an ext4 file system of its own: a sparse image under the temporary folder,
# attached to a free loop device and mounted for the run, then taken apart again. Needs root (losetup,
# mount) and says so when the machine does not allow it.
#
#   bench/other_writes_on_loop_device.sh [build folder = build/release] [cycles = 10] [MiB = 100]
set -eu
build=${1:-build/release}
cycles=${2:-10}
mib=${3:-100}
bench="$build/bench/OtherWritesBench"
[ -x "$bench" ] || { echo "no $bench: build the target OtherWritesBench first" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kivo-other-writes.XXXXXX")
image="$work/ext4.img"
mnt="$work/mnt"
device=
cleanup() {
    mountpoint -q "$mnt" 2>/dev/null && umount "$mnt"
    [ -n "$device" ] && losetup -d "$device"
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

truncate -s $((mib * 4 + 2048))M "$image"
mkfs.ext4 -q -F "$image"
if ! device=$(losetup -f --show "$image" 2>/dev/null); then
    device=
    echo "this machine does not allow a loop device (losetup failed; root and /dev/loop-control are needed)" >&2
    exit 3
fi
mkdir -p "$mnt"
if ! mount "$device" "$mnt" 2>/dev/null; then
    echo "this machine does not allow mounting $device" >&2
    exit 3
fi
"$bench" "$mnt" "$(basename "$device")" "$cycles" "$mib"
