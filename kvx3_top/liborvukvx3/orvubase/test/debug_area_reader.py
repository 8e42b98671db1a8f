#!/usr/bin/python3
"""Independent reader of the shared debug area: maps /dev/shm/<name> and decodes the header,
the non-zero unit masks and every filled message slot with struct, printing one JSON object."""
import json
import mmap
import os
import struct
import sys

HEADER = struct.Struct("<IIQiIIIIIQQII4Q")
MASKS_OFFSET = 568
UNIT_COUNT = 65536
RING_OFFSET = 262712
SLOT = struct.Struct("<QQqiIiiQQ512s512s")
RING_SIZE = 4096
STATS_OFFSET = 4686392
STAT = struct.Struct("<IIIIQ11II")
AREA_SIZE = 4704824


def text(raw):
    return raw.split(b"\0", 1)[0].decode("utf-8", "replace")


def main():
    path = os.path.join("/dev/shm", sys.argv[1])
    with open(path, "rb") as f:
        size = os.fstat(f.fileno()).st_size
        area = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
    (magic, version, write_index, clients, ring, text_cap, file_cap, units, reserved,
     accepted, ignored, stat_cap, stat_changes, *bits) = HEADER.unpack_from(area, 0)
    masks = struct.unpack_from("<%dI" % UNIT_COUNT, area, MASKS_OFFSET)
    messages = []
    for slot in range(RING_SIZE):
        (seq, usec, wall, unit, dest, sev, line, pid, tid, fname, msg) = SLOT.unpack_from(
            area, RING_OFFSET + slot * SLOT.size)
        if seq:
            messages.append({"slot": slot, "seq": seq, "usec": usec, "wall": wall, "unit": unit,
                             "destination": dest, "severity": sev, "line": line, "pid": pid,
                             "tid": tid, "file": text(fname), "text": text(msg)})
    stats_zero = all(b == 0 for b in area[STATS_OFFSET:AREA_SIZE])
    print(json.dumps({
        "objectSize": size, "magic": magic, "magicBytes": area[0:4].decode("ascii"),
        "version": version, "writeIndex": write_index, "clients": clients,
        "ringCapacity": ring, "textCapacity": text_cap, "fileCapacity": file_cap,
        "unitCount": units, "reserved": reserved, "accepted": accepted, "ignored": ignored,
        "statCapacity": stat_cap, "statChanges": stat_changes, "statBits": bits,
        "reservedZero": all(b == 0 for b in area[96:MASKS_OFFSET]),
        "masks": {str(u): m for u, m in enumerate(masks) if m},
        "messages": messages, "statsZero": stats_zero}))


if __name__ == "__main__":
    main()
