#!/usr/bin/env bash
# An ext4 volume of 100,000 small files in 100 folders, made once by mke2fs -d
# for the quick-scan benchmark.
set -euo pipefail
img=$1
[ -s "$img" ] && exit 0
export PATH=$PATH:/usr/sbin:/sbin
mkdir -p "$(dirname "$img")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$(dirname "$0")/make-bench-tree.py" "$work/tree"
mke2fs -q -F -t ext4 -b 4096 -N 120000 -E root_owner=0:0 -d "$work/tree" "$work/bench.img" 1G
mv "$work/bench.img" "$img"
