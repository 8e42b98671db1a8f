#!/usr/bin/env python3
"""portad's memory while it refuses junk 3D-LUT uploads, in one run.

    bench/portad_lut_memory_bench.py BUILD_DIR [rounds]

Uploads, `rounds` times each (default 3), a table whose header declares 33^3 points followed by
40 MB of data lines, and one whose 40 MB are comment lines, each to a fresh portad
(BUILD_DIR/bin/portad) in a state folder of its own. Prints by how much portad's memory
high-water mark (VmHWM) rose with each upload: a parser that drops the table at its first line
too many keeps the rise well below the body's size.
"""
import os
import sys
import tempfile

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 3
os.environ.setdefault("PORTAD_BIN", os.path.join(BUILD, "bin", "portad"))
os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "src", "server", "rest", "test"))
sys.path.insert(0, os.path.join(HERE, "..", "src", "server", "library", "test"))
from portad_harness import Portad  # noqa: E402
from test_portad_library import JUNK_LUT_BYTES, junk_lut_upload  # noqa: E402

CASES = [("data lines beyond 33^3", b"LUT_3D_SIZE 33\n", b"0 0 0\n"),
         ("comment lines", b"LUT_3D_SIZE 2\n", b"# a comment line of some length\n")]

with tempfile.TemporaryDirectory(prefix="portad-lut-bench-") as files:
    print("body %d MB; rise of portad's VmHWM per upload:" % (JUNK_LUT_BYTES >> 20))
    for name, head, line in CASES:
        rises = []
        for _ in range(ROUNDS):
            with Portad() as portad:
                status, reason, rise = junk_lut_upload(portad, files, head, line)
            if status != 400:
                sys.exit("%s: answered %d: %s" % (name, status, reason.decode(errors="replace")))
            rises.append(rise)
        print("  %-24s %s kB" % (name, " ".join("%6d" % r for r in rises)))
