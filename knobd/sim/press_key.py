#!/usr/bin/python3
"""Presses a key on a simulated front panel: writes Linux input-event records (time, type 1,
key code, value) into the panel's key device FIFO, which knobd reads.

Usage: press_key.py ROOT KEY [SECONDS]
  KEY: power, bypass or reset. Holds the key for SECONDS (default 0.1), then releases it;
  power held 3 s shuts the simulated system down, reset held 4 s requests a factory reset."""

import os
import struct
import sys
import time

KEYS = {"power": 104, "bypass": 108, "reset": 103}
EV_KEY = 1


def record(code, value, type_=EV_KEY):
    now = time.time()
    return struct.pack("=qqHHi", int(now), int(now % 1 * 1e6), type_, code, value)


def main(argv):
    if len(argv) not in (3, 4) or argv[2] not in KEYS:
        sys.exit(__doc__)
    root, code = argv[1], KEYS[argv[2]]
    seconds = float(argv[3]) if len(argv) == 4 else 0.1
    device = os.path.join(root, "dev/input/event0")
    try:
        fd = os.open(device, os.O_WRONLY | os.O_NONBLOCK)
    except OSError as e:
        sys.exit("cannot open %s (is knobd running on this panel?): %s" % (device, e.strerror))
    try:
        os.write(fd, record(code, 1))
        time.sleep(seconds)
        os.write(fd, record(code, 0))
    finally:
        os.close(fd)


if __name__ == "__main__":
    main(sys.argv)
