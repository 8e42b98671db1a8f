#!/usr/bin/env python3
"""Uploads beside many portads that start and stop in one temporary folder, on loaded cores.

Every portad here uses the default work folder (the system temporary folder, TMPDIR, one
folder of this run's own that they all share), as the daemons of a test run do. Uploader
portads post 3D tables one after another and count refusals; churn portads start, take an
upload now and then, and stop (some with SIGKILL in the middle of an upload, which leaves a
work folder behind); busy loops keep the cores loaded. Any refused upload is printed with the
uploader's log.

    PORTAD_BIN=build/bin/portad bench/portad_shared_workdir_stress.py [SECONDS [CHURN [UPLOADERS [BUSY]]]]
"""
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "src", "server", "rest", "test"))
import portad_harness as ph  # noqa: E402

SECONDS = float(sys.argv[1]) if len(sys.argv) > 1 else 60
CHURN = int(sys.argv[2]) if len(sys.argv) > 2 else 6
UPLOADERS = int(sys.argv[3]) if len(sys.argv) > 3 else 2
BUSY = int(sys.argv[4]) if len(sys.argv) > 4 else os.cpu_count() or 2

CUBE = "LUT_3D_SIZE 17\n" + "".join("%g %g %g\n" % (r / 16, g / 16, b / 16)
                                    for b in range(17) for g in range(17) for r in range(17))


def upload(port, path, entry, timeout=120):
    out = subprocess.run(["curl", "-s", "-o", "/dev/stderr", "-w", "%{http_code}", "-H", "X-API-KEY: " + ph.KEY,
                          "-F", "kind=lut_3d", "-F", "entry=%d" % entry, "-F", "file=@" + path,
                          "http://127.0.0.1:%d/v2/upload" % port], capture_output=True, timeout=timeout)
    return out.stdout, out.stderr


def main():
    shared = tempfile.mkdtemp(prefix="workdir-stress-")
    os.environ["TMPDIR"] = shared  # every portad's default work folder
    cube = os.path.join(shared, "table_3d.cube")
    with open(cube, "w") as f:
        f.write(CUBE)
    stop = time.monotonic() + SECONDS
    counts = {"uploads": 0, "refused": 0, "starts": 0, "killed": 0}
    lock = threading.Lock()
    busy = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(BUSY)]

    def uploader(index):
        with ph.Portad() as d:
            entry = 0
            while time.monotonic() < stop:
                entry = entry % 16 + 1
                status, body = upload(d.port, cube, entry)
                with lock:
                    counts["uploads"] += 1
                    if status != b"200":
                        counts["refused"] += 1
                        print("uploader %d: %r %r\n%s" % (index, status, body, d.read_log()[-4000:]), flush=True)

    def churn(index):
        n = 0
        while time.monotonic() < stop:
            n += 1
            d = ph.Portad()
            try:
                d.start()
                with lock:
                    counts["starts"] += 1
                if n % 3 == 0:
                    # Killed in the middle of an upload: its work folder stays behind.
                    t = threading.Thread(target=lambda: upload(d.port, cube, 1, timeout=30))
                    t.start()
                    time.sleep(0.05)
                    d.stop(signal.SIGKILL)
                    t.join()
                    with lock:
                        counts["killed"] += 1
                elif n % 3 == 1:
                    upload(d.port, cube, 2)
            except (RuntimeError, subprocess.TimeoutExpired) as e:
                print("churn %d: %s" % (index, e), flush=True)
            finally:
                d.stop()
                d.tmp.cleanup()

    threads = [threading.Thread(target=uploader, args=(i,)) for i in range(UPLOADERS)]
    threads += [threading.Thread(target=churn, args=(i,)) for i in range(CHURN)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for p in busy:
        p.kill()
        p.wait()
    left = os.listdir(shared)
    print("%(uploads)d uploads, %(refused)d refused; %(starts)d churn starts, %(killed)d killed mid-upload" % counts)
    print("left in the shared temporary folder: %d entries" % len(left))
    subprocess.run(["rm", "-rf", shared])
    return 1 if counts["refused"] else 0


if __name__ == "__main__":
    sys.exit(main())
