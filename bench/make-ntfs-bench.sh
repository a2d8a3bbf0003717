#!/usr/bin/env bash
# An NTFS volume of 100,000 small files in 100 folders, made once by mkntfs and
# ntfs-3g for the quick-scan benchmark (about half a minute).
set -euo pipefail
img=$1
[ -s "$img" ] && exit 0
export PATH=$PATH:/usr/sbin:/sbin
mkdir -p "$(dirname "$img")"
work=$(mktemp -d)
trap 'fusermount -u "$work/mnt" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir "$work/mnt"
truncate -s 512M "$work/bench.img"
mkntfs -F -Q -q -c 4096 -L BENCH "$work/bench.img" >/dev/null 2>&1
ntfs-3g "$work/bench.img" "$work/mnt"
python3 "$(dirname "$0")/make-bench-tree.py" "$work/mnt"
fusermount -u "$work/mnt"
mv "$work/bench.img" "$img"
