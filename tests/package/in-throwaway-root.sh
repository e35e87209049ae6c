#!/usr/bin/env bash
# Runs lifecycle.sh as root in a copy-on-write copy of this machine's root: an overlay over /
# whose changes live in a tmpfs, in the mount namespace of the caller (unshare -m), so nothing
# reaches the real root and everything is gone when the namespace ends.
#   in-throwaway-root.sh FILES MOUNTS
# FILES holds lifecycle.sh and the packages (copied to /tmp inside); MOUNTS is a new folder for
# the overlay. Exits 77 when the overlay cannot be made.
set -euo pipefail
files=$1
mounts=$2
mkdir -p "$mounts"
mount -t tmpfs tmpfs "$mounts" || exit 77
mkdir "$mounts/upper" "$mounts/work" "$mounts/root"
mount -t overlay overlay -o "lowerdir=/,upperdir=$mounts/upper,workdir=$mounts/work" "$mounts/root" || exit 77
new=$mounts/root
mount --bind /dev "$new/dev"
mount -t proc proc "$new/proc"
mount -t tmpfs tmpfs "$new/tmp"
mount -t tmpfs tmpfs "$new/run"
cp "$files"/* "$new/tmp/"
chroot "$new" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root bash /tmp/lifecycle.sh
