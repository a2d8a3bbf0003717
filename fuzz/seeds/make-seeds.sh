#!/usr/bin/env bash
# Makes the seed corpora of the image targets from small volumes and disks
# written by the file systems' own tools (mkfs.fat + mtools, mkntfs + ntfs-3g,
# mkfs.exfat + exfat-fuse, mke2fs -d, makefs, xorriso, genisoimage, sfdisk,
# ldmtool's fixtures), as sparse sector records (sparse.py), then keeps only
# the seeds that add coverage (libFuzzer's merge). Run from the top folder
# after `cmake --preset fuzz && cmake --build --preset fuzz`; needs root for
# the loop device and FUSE mounts. Usage: fuzz/seeds/make-seeds.sh [FIXTURES]
# (FIXTURES: the test fixtures folder, for the dynamic-disk sets; default build/fixtures).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
fixtures=${1:-$top/build/fixtures}
bin=$top/build/fuzz/fuzz
export PATH=$PATH:/usr/sbin:/sbin MTOOLS_SKIP_CHECK=1
work=$(mktemp -d)
mnt=$work/mnt
mkdir -p "$mnt"
cleanup() { fusermount -u "$mnt" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
sparse() { python3 "$top/fuzz/seeds/sparse.py" "$@"; }

# A small tree: nested folders, short and long names, non-ASCII names, a few
# files of one and several sectors.
tree=$work/tree
mkdir -p "$tree/Docs/Nested" "$tree/Photos"
printf 'deep inside\n' > "$tree/Docs/Nested/deep.txt"
printf 'long name\n' > "$tree/Docs/A rather long file name.txt"
printf 'utf-8\n' > "$tree/Docs/Ünï-файл.txt"
head -c 3000 /dev/urandom > "$tree/Photos/three-sectors.bin"
for i in 1 2 3 4 5; do printf 'entry %d\n' $i > "$tree/entry_$i.txt"; done

raw=$work/raw
mkdir -p "$raw"/{fat,ntfs,exfat,hfs,ext,ufs,recovery,dynamic}

# FAT12, FAT16 and FAT32, one file deleted; and a disk holding a FAT16 volume after an MBR.
for bits in 12 16 32; do
  # The smallest sizes mkfs.fat accepts for each FAT width at one sector a cluster.
  case $bits in 12) size=1024 ;; 16) size=4200 ;; 32) size=36000 ;; esac
  img=$work/fat$bits.img
  rm -f "$img"
  mkfs.fat -C -F $bits -s 1 -n FUZZ "$img" $size >/dev/null
  mcopy -i "$img" -s -m "$tree"/* ::/
  mdel -i "$img" ::/entry_3.txt
  sparse "$raw/fat/fat$bits-volume" 0 8192 "$img"
  sparse "$raw/fat/fat$bits-free" 5 8192 "$img"
  sparse "$raw/recovery/fat$bits" $((bits / 16)) 8192 "$img"
done
# A FAT12 volume of files only whose boot sector is gone: rebuilt from its two
# FAT copies and what its root lists.
img=$work/fat12-files.img
rm -f "$img"
mkfs.fat -C -F 12 -s 2 -n FUZZ "$img" 1024 >/dev/null
head -c 3000 /dev/zero | tr '\0' 'f' > "$work/three-kib.bin"
mcopy -i "$img" -m "$tree"/entry_*.txt "$work/three-kib.bin" ::/
dd if=/dev/zero of="$img" bs=512 count=1 conv=notrunc status=none
sparse "$raw/fat/fat12-noboot" 0 8192 "$img"
disk=$work/fat-disk.img
truncate -s 6M "$disk"
echo 'start=2048, type=06' | sfdisk -q "$disk"
dd if="$work/fat16.img" of="$disk" bs=512 seek=2048 conv=notrunc status=none
sparse "$raw/fat/fat16-disk" 8 8192 "$disk"
# The same disk with its boot sector and first FAT gone (the deep scan rebuilds it).
dd if=/dev/zero of="$disk" bs=512 seek=2048 count=5 conv=notrunc status=none
sparse "$raw/fat/fat16-lost" 8 8192 "$disk"

# NTFS through ntfs-3g, one file deleted.
img=$work/ntfs.img
truncate -s 2M "$img"
mkntfs -F -Q -q -c 1024 -L FUZZ "$img" >/dev/null 2>&1
if ntfs-3g "$img" "$mnt" 2>/dev/null; then
  cp -r "$tree/." "$mnt/"; rm "$mnt/entry_3.txt"; fusermount -u "$mnt"
fi
sparse "$raw/ntfs/ntfs-volume" 0 8192 "$img"
sparse "$raw/ntfs/ntfs-free" 5 8192 "$img"
sparse "$raw/recovery/ntfs" 4 8192 "$img"
# The tree again in a compressed folder (ntfs-3g -o compression), with a text
# file over several units: the reads go through the LZNT1 decoder.
img=$work/ntfs-compressed.img
truncate -s 2M "$img"
mkntfs -F -Q -q -c 1024 -L FUZZ "$img" >/dev/null 2>&1
if ntfs-3g -o compression "$img" "$mnt" 2>/dev/null; then
  mkdir "$mnt/packed"
  setfattr -h -v 0x00000800 -n system.ntfs_attrib_be "$mnt/packed"
  cp -r "$tree/." "$mnt/packed/"
  python3 -c "import sys; sys.stdout.write(''.join('line %d of the text\n' % i for i in range(3000)))" > "$mnt/packed/text.txt"
  fusermount -u "$mnt"
fi
sparse "$raw/recovery/ntfs-compressed" 4 8192 "$img"

# exFAT through exfat-fuse on a loop device.
img=$work/exfat.img
truncate -s 4M "$img"
mkfs.exfat -c 4096 -L FUZZ "$img" >/dev/null
if loop=$(losetup -f --show "$img" 2>/dev/null); then
  if mount.exfat-fuse "$loop" "$mnt" >/dev/null 2>&1; then
    cp -r "$tree/." "$mnt/"; rm "$mnt/entry_3.txt"; sync; fusermount -u "$mnt"
  fi
  losetup -d "$loop"
fi
sparse "$raw/exfat/exfat-volume" 0 8192 "$img"
sparse "$raw/exfat/exfat-free" 5 8192 "$img"
sparse "$raw/recovery/exfat" 3 8192 "$img"

# HFS+ through xorriso: the whole image (Apple partition map) as a disk, and the volume alone.
iso=$work/hfs.iso
xorriso -hfsplus on -outdev "$iso" -map "$tree" / -commit >/dev/null 2>&1
sparse "$raw/hfs/hfs-disk" 8 8192 "$iso"
start=$(python3 - "$iso" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
for at in range(1024, len(data) - 1024, 512):
    if data[at:at + 2] == b"H+" and data[at + 2:at + 4] == b"\0\x04":
        print(at - 1024); break
else:
    print(-1)
PY
)
if [ "$start" -ge 0 ]; then
  dd if="$iso" of="$work/hfs.img" bs=512 skip=$((start / 512)) status=none
  sparse "$raw/hfs/hfs-volume" 0 8192 "$work/hfs.img"
  sparse "$raw/recovery/hfs" 5 8192 "$work/hfs.img"
fi

# ext2 and ext4 made with mke2fs -d, one file removed with debugfs.
for kind in ext2 ext4; do
  img=$work/$kind.img
  rm -f "$img"
  mke2fs -q -F -t $kind -b 1024 -E root_owner=0:0 -d "$tree" "$img" 2M
  debugfs -w "$img" -R "rm entry_3.txt" >/dev/null 2>&1
  sparse "$raw/ext/$kind-volume" 0 8192 "$img"
  sparse "$raw/ext/$kind-free" 5 8192 "$img"
  sparse "$raw/recovery/$kind" 6 8192 "$img"
done

# UFS1 and UFS2 made with makefs.
for version in 1 2; do
  img=$work/ufs$version.img
  rm -f "$img"
  opts=$([ $version = 1 ] && echo bsize=4096,fsize=512 || echo bsize=8192,fsize=2048)
  makefs -t ffs -o version=$version,$opts -s 4m -B le "$img" "$tree" >/dev/null
  sparse "$raw/ufs/ufs$version-volume" 0 8192 "$img"
  sparse "$raw/ufs/ufs$version-free" 5 8192 "$img"
  sparse "$raw/recovery/ufs$version" $((8 + version)) 8192 "$img"
done

# ISO 9660 and UDF made with genisoimage.
genisoimage -quiet -J -R -input-charset utf-8 -o "$work/plain.iso" "$tree"
genisoimage -quiet -udf -input-charset utf-8 -o "$work/udf.iso" "$tree"
sparse "$raw/recovery/iso9660" 7 8192 "$work/plain.iso"
sparse "$raw/recovery/udf" 8 8192 "$work/udf.iso"

# Dynamic-disk sets from the test fixtures (made by the project's LDM generator, checked with ldmtool).
if [ -d "$fixtures/dynamic" ]; then
  d=$fixtures/dynamic
  [ -f "$d/simple-1.img" ] && sparse "$raw/dynamic/simple" 0 32768 --ends=2048 "$d/simple-1.img"
  [ -f "$d/mirrored-1.img" ] && sparse "$raw/dynamic/mirrored" 1 98304 --ends=2048 "$d/mirrored-1.img" "$d/mirrored-2.img@32768"
  [ -f "$d/raid5-1.img" ] && sparse "$raw/dynamic/raid5" 2 98304 --ends=2048 "$d/raid5-1.img" "$d/raid5-2.img@32768" "$d/raid5-3.img@65536"
fi

# The quick-scan and decoder targets take the bytes as they lie on the volume,
# at the place each target puts its input (see the target's first lines).
flat=$work/flat
mkdir -p "$flat"/{fuzz_fat,fuzz_exfat,fuzz_hfs,fuzz_ufs,fuzz_ntfs,fuzz_disc,fuzz_archive,fuzz_tree,fuzz_volumes}
slice() { python3 - "$@" <<'PY'
import sys
src, out, skip, most = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
data = open(src, "rb").read()[skip:skip + most].rstrip(b"\0")
open(out, "wb").write(data)
PY
}
for bits in 12 16; do slice "$work/fat$bits.img" "$flat/fuzz_fat/fat$bits" 0 $((4 << 20)); done
slice "$work/exfat.img" "$flat/fuzz_exfat/exfat" 0 $((1 << 20))
[ -f "$work/hfs.img" ] && slice "$work/hfs.img" "$flat/fuzz_hfs/hfs" 1024 $(((1 << 20) - 1024))
for version in 1 2; do slice "$work/ufs$version.img" "$flat/fuzz_ufs/ufs$version" 8192 $(((2 << 20) - 8192)); done
slice "$work/plain.iso" "$flat/fuzz_disc/iso9660" 32768 $(((1 << 20) - 32768))
slice "$work/udf.iso" "$flat/fuzz_disc/udf" 32768 $(((1 << 20) - 32768))
# NTFS: the first 32 file records of the MFT the boot sector names.
python3 - "$work/ntfs.img" "$flat/fuzz_ntfs/mft" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
sector, per = struct.unpack_from("<HB", data, 11)
mft = struct.unpack_from("<Q", data, 48)[0] * sector * per
open(sys.argv[2], "wb").write(data[mft:mft + 32 * 1024])
PY
# Found-file records from a real tree: {id, parent id, flags, size} per file of
# the ext2 image as fls lists it (ids and sizes cut to a byte, as the target reads them).
fls -r -p "$work/ext2.img" > "$work/ext2.fls" 2>/dev/null || true
python3 - "$work/ext2.fls" "$flat/fuzz_tree/ext2" <<'PY'
import re, sys
ids = {"": 2}
records = [2]
for line in open(sys.argv[1]):
    m = re.match(r"(\S)/(\S) (\*? ?)(\d+)[^:]*:\t(.*)", line.rstrip("\n"))
    if not m:
        continue
    kind, deleted, inode, path = m.group(1), bool(m.group(3).strip()), int(m.group(4)), m.group(5)
    ids[path] = inode
    parent = ids.get(path.rpartition("/")[0], 2)
    records += [inode % 256, parent % 256, (kind == "d") << 1 | deleted, len(path)]
open(sys.argv[2], "wb").write(bytes(records))
PY
# Partition maps made by sfdisk (MBR with an extended chain), sgdisk (GPT) and parted (Apple map).
for map in mbr gpt mac; do
  disk=$work/map-$map.img
  rm -f "$disk"; truncate -s 8M "$disk"
  case $map in
    mbr) printf 'start=2048,size=4096,type=06\nstart=6144,type=05\nstart=8192,size=2048,type=83\nstart=12288,type=07\n' | sfdisk -q "$disk" ;;
    gpt) sgdisk -q -o -n 1:2048:+1M -t 1:0700 -n 2:0:+1M -t 2:8300 "$disk" >/dev/null ;;
    mac) parted -s "$disk" mklabel mac mkpart primary hfs+ 1MiB 3MiB >/dev/null 2>&1 || true ;;
  esac
  # The first byte gives a stride of 1, the second leaves the map as it is.
  python3 - "$disk" "$flat/fuzz_volumes/$map" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
head = data[:64 * 512]
open(sys.argv[2], "wb").write(bytes([0, 3]) + head.rstrip(b"\0"))
PY
done
# Scan files written by the engine carry the archive's records.
[ -d "$top/fuzz/corpus/fuzz_scanfile" ] && cp "$top/fuzz/corpus/fuzz_scanfile/"* "$flat/fuzz_archive/"

# Small pictures made by ImageMagick for the signature recognisers, each after
# the target's leading choice byte (0: small maximum sizes, whole feed), beside
# the carving target's other seeds.
for kind in jpg png gif bmp tif; do
  out=$work/picture.$kind
  case $kind in
    bmp) convert -size 24x16 plasma:fractal "BMP3:$out" ;;
    *) convert -size 24x16 plasma:fractal -quality 80 "$out" ;;
  esac
  { printf '\0'; cat "$out"; } > "$top/fuzz/corpus/fuzz_carving/small-$kind"
done

# Only the seeds that add coverage go into the repository.
merge() {
  local target=$1; shift
  local out=$top/fuzz/corpus/$target
  [ -x "$bin/$target" ] || { echo "no $bin/$target: build the fuzz preset first" >&2; return 1; }
  rm -rf "$out"; mkdir -p "$out"
  "$bin/$target" -merge=1 -rss_limit_mb=2048 "$out" "$@" >/dev/null 2>&1 || true
  echo "$target: $(ls "$out" | wc -l) seeds, $(du -sh "$out" | cut -f1)"
}
for fs in fat ntfs exfat hfs ext ufs; do merge fuzz_deepscan_$fs "$raw/$fs"; done
merge fuzz_recovery "$raw/recovery"
merge fuzz_dynamic_sets "$raw/dynamic"
for target in fuzz_fat fuzz_exfat fuzz_hfs fuzz_ufs fuzz_ntfs fuzz_disc fuzz_archive fuzz_tree fuzz_volumes; do
  merge $target "$flat/$target"
done
