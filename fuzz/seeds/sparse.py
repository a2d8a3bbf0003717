#!/usr/bin/env python3
"""Writes a fuzz seed from disk images: a 4-byte header (the first byte is the
target's flags), then a record for every non-zero sector, its number (32-bit
little-endian) and its 512 bytes. Usage:
  sparse.py OUT FLAGS MAX_SECTORS [--ends=N] IMAGE[@FIRST_SECTOR] ...
Sectors at or past MAX_SECTORS (after the image's first sector) are left out,
and so are sectors of one repeated byte (a log file's fill), which carry no
structure. --ends=N keeps only each image's first and last N sectors (a
dynamic disk's partition table and database, not the files in its volumes)."""
import struct
import sys


def main():
    out, flags, most = sys.argv[1], int(sys.argv[2], 0), int(sys.argv[3], 0)
    records = []
    ends = None
    specs = sys.argv[4:]
    if specs and specs[0].startswith("--ends="):
        ends = int(specs.pop(0).split("=", 1)[1])
    for spec in specs:
        path, _, base = spec.partition("@")
        base = int(base or "0", 0)
        with open(path, "rb") as f:
            f.seek(0, 2)
            count = (f.tell() + 511) // 512
            f.seek(0)
            number = 0
            while number < most:
                sector = f.read(512)
                if not sector:
                    break
                sector = sector.ljust(512, b"\0")
                kept = ends is None or number < ends or number >= count - ends
                if kept and sector.count(sector[0]) != 512:
                    records.append(struct.pack("<I", base + number) + sector)
                number += 1
    with open(out, "wb") as f:
        f.write(bytes([flags, 0, 0, 0]))
        f.write(b"".join(records))


main()
