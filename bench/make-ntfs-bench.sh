#!/usr/bin/env bash
# An NTFS volume of small files, 1000 to a folder, made once by mkntfs and
# ntfs-3g for the quick-scan benchmark: make-ntfs-bench.sh IMAGE [FOLDERS].
# 100 folders (100,000 files, 512 MiB) take about half a minute; 1000 folders
# (a million files, 6 GiB, sparse) several minutes.
set -euo pipefail
img=$1
folders=${2:-100}
[ -s "$img" ] && exit 0
export PATH=$PATH:/usr/sbin:/sbin
mkdir -p "$(dirname "$img")"
work=$(mktemp -d)
trap 'fusermount -u "$work/mnt" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir "$work/mnt"
size=$(( folders <= 100 ? 512 : folders * 6 ))M
truncate -s "$size" "$work/bench.img"
mkntfs -F -Q -q -c 4096 -L BENCH "$work/bench.img" >/dev/null 2>&1
ntfs-3g -o big_writes "$work/bench.img" "$work/mnt"
python3 "$(dirname "$0")/make-bench-tree.py" "$work/mnt" "$folders"
fusermount -u "$work/mnt"
mv "$work/bench.img" "$img"
