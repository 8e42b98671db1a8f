#!/usr/bin/env python3
"""How long portad keeps other clients waiting while it takes a large LUT upload.

    bench/portad_large_upload.py BUILD_DIR [edge]

Writes a valid .cube of LUT_3D_SIZE edge (256: about 300 MB, values of three decimals),
starts portad (BUILD_DIR/bin/portad) in a temporary state folder and sends the file to
/v2/upload with curl, while another client GETs /v2/status over and over, one request on a
fresh connection at a time. Prints the time of the upload, the GETs answered meanwhile, the
median and the longest time to answer one, beside the same GET on the idle daemon, and
portad's peak resident memory (VmHWM) against the file's size.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
EDGE = int(sys.argv[2]) if len(sys.argv) > 2 else 256
os.environ.setdefault("PORTAD_BIN", os.path.join(os.path.abspath(BUILD), "bin", "portad"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "src", "server", "rest", "test"))
from portad_harness import KEY, Portad  # noqa: E402


def write_cube(path, edge):
    n = edge - 1
    values = ["%.3f" % (i / n) for i in range(edge)]
    with open(path, "w") as f:
        f.write("LUT_3D_SIZE %d\n" % edge)
        for b in range(edge):
            for g in range(edge):
                tail = " %s %s\n" % (values[g], values[n - b])
                f.write("".join(v + tail for v in values))


def get_ms(d):
    start = time.monotonic()
    r = d.request("GET", "/v2/status", daemon=True)
    if r.status != 200:
        raise SystemExit("GET answered %d" % r.status)
    return (time.monotonic() - start) * 1000


def peak_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def main():
    with tempfile.TemporaryDirectory(prefix="portad-large-upload-") as root:
        cube = os.path.join(root, "large.cube")
        write_cube(cube, EDGE)
        size = os.path.getsize(cube)
        with Portad(env={"PORTAD_LUMOD_WEBSOCKET_URL": "ws://127.0.0.1:9"}) as d:
            idle = [get_ms(d) for _ in range(50)]
            before = peak_kib(d.proc.pid)
            answers = []
            done = threading.Event()

            def poll():
                while not done.is_set():
                    answers.append(get_ms(d))

            poller = threading.Thread(target=poll)
            start = time.monotonic()
            poller.start()
            out = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "-H", "Expect:",
                                  "-H", "X-API-KEY: " + KEY, "-F", "kind=lut_3d", "-F", "entry=1",
                                  "-F", "file=@" + cube, "http://127.0.0.1:%d/v2/upload" % d.port],
                                 capture_output=True, text=True)
            upload_s = time.monotonic() - start
            done.set()
            poller.join()
            if out.stdout != "200":
                raise SystemExit("upload answered %s" % out.stdout)
            peak = peak_kib(d.proc.pid)
        print("cube LUT_3D_SIZE %d: %.0f MB, upload answered in %.2f s" % (EDGE, size / 1e6, upload_s))
        print("GET /v2/status idle: median %.1f ms, longest %.1f ms"
              % (statistics.median(idle), max(idle)))
        print("GET /v2/status during the upload: %d answered, median %.1f ms, longest %.1f ms"
              % (len(answers), statistics.median(answers), max(answers)))
        print("portad peak memory %.0f MB (%.0f MB before the upload), %.2f x the file"
              % (peak / 1024, before / 1024, peak * 1024 / size))


if __name__ == "__main__":
    main()
