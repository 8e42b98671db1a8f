#!/usr/bin/env python3
"""How long portad keeps a daemon's GET waiting while it checks small hostile preset archives.

    bench/portad_preset_archive_bench.py BUILD_DIR [rounds]

Each round uploads three preset archives of folder chains, one member a chain (40 chains 400
levels deep, about 90 KB; 60 chains 200 deep; 10 chains 1000 deep) to system preset slot 4, one after another,
while a daemon-key GET of /v2/status goes out every 50 ms from another thread. The script prints
each archive's answer and its time, and the GETs' median and longest answer time.
"""
import io
import os
import statistics
import sys
import tarfile
import threading
import time
import uuid

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 3
os.environ.setdefault("PORTAD_BIN", os.path.join(os.path.abspath(BUILD), "bin", "portad"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "src", "server", "rest", "test"))
from portad_harness import Portad  # noqa: E402


def chains(count, depth):
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w", format=tarfile.GNU_FORMAT) as t:
        for name, data in [("./orvuPresetChecksum", b"ORVU-PRESET-V0001"), ("./pipelineMode", b"LUT"),
                           ("./config.json", b'{"v2": {}}')]:
            info = tarfile.TarInfo(name)
            info.size = len(data)
            t.addfile(info, io.BytesIO(data))
        # One member a chain: unpacking it makes every folder on its path.
        for chain in range(count):
            info = tarfile.TarInfo("./c%d" % chain + "/d" * depth + "/")
            info.type = tarfile.DIRTYPE
            t.addfile(info)
    return out.getvalue()


def multipart(archive):
    boundary = uuid.uuid4().hex
    parts = [b"--%s\r\nContent-Disposition: form-data; name=\"%s\"\r\n\r\n%s\r\n" % (boundary.encode(), k, v)
             for k, v in [(b"kind", b"preset"), (b"entry", b"4")]]
    parts.append(b"--%s\r\nContent-Disposition: form-data; name=\"file\"; filename=\"deep.preset\"\r\n"
                 b"Content-Type: application/octet-stream\r\n\r\n" % boundary.encode() + archive + b"\r\n")
    body = b"".join(parts) + b"--%s--\r\n" % boundary.encode()
    return body, {"Content-Type": "multipart/form-data; boundary=" + boundary}


def main():
    archives = [("40 x 400", chains(40, 400)), ("60 x 200", chains(60, 200)), ("10 x 1000", chains(10, 1000))]
    with Portad() as d:
        times = []
        stop = threading.Event()

        def poll():
            while not stop.is_set():
                start = time.monotonic()
                d.request("GET", "/v2/status", daemon=True)
                times.append(time.monotonic() - start)
                stop.wait(0.05)

        poller = threading.Thread(target=poll, daemon=True)
        poller.start()
        for _ in range(ROUNDS):
            for label, archive in archives:
                body, headers = multipart(archive)
                start = time.monotonic()
                r = d.request("POST", "/v2/upload", body, headers=headers, daemon=True)
                print("%-10s %6d bytes: %d in %.2f s  %s" % (label, len(archive), r.status,
                                                           time.monotonic() - start, r.body[:90]))
        stop.set()
        poller.join()
        print("GET /v2/status while checking: %d answers, median %.1f ms, longest %.1f ms"
              % (len(times), statistics.median(times) * 1000, max(times) * 1000))


if __name__ == "__main__":
    main()
