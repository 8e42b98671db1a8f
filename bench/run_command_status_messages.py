#!/usr/bin/python3
"""Refused uploads one after another in the run command while design loads fail and lumod tells
each failed try in the status messages; then the loads mended.

    bench/run_command_status_messages.py [--build BUILD_DIR] [--uploads 1000] [--retry-ms 200]

The transform mode goes to VELIA with the board's FPGA manager failing every load, lumod's
card-retry pause cut to --retry-ms and its state readings to two, so that it writes often. After each refused upload the
status messages are read: the refusals they show must be the newest ones made, one after the
other, none missing between them. Then the loads are mended: once VELIA has settled, the newest
message on design loads must say that the trouble is over. Prints the counts and the rate; ends
with status 1 when a refusal was missing or the trouble was not said to be over."""
import argparse
import os
import re
import sys
import time
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "scripts", "test"))
import run_design_loads as rdl  # noqa: E402

BOUNDARY = "statusmessagesbench"
REFUSED = re.compile(r"\(kind refusal(\d+), entry 1\)")


def refuse(run, n):
    """A refused upload: a kind the unit does not know. The HTTP status."""
    body = "".join("--%s\r\nContent-Disposition: form-data; name=\"%s\"\r\n\r\n%s\r\n" % (BOUNDARY, k, v)
                   for k, v in (("kind", "refusal%d" % n), ("entry", "1")))
    body += ("--%s\r\nContent-Disposition: form-data; name=\"file\"; filename=\"one.cube\"\r\n"
             "Content-Type: application/octet-stream\r\n\r\nLUT_3D_SIZE 1\n0.5 0.5 0.5\n\r\n--%s--\r\n"
             % (BOUNDARY, BOUNDARY))
    req = urllib.request.Request("http://127.0.0.1:%d/v2/upload" % run.port, data=body.encode(),
                                 method="POST",
                                 headers={"Content-Type": "multipart/form-data; boundary=" + BOUNDARY})
    try:
        with urllib.request.urlopen(req, timeout=30) as r:
            return r.status
    except urllib.error.HTTPError as e:
        return e.code


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(rdl.ROOT, "build"))
    parser.add_argument("--uploads", type=int, default=1000)
    parser.add_argument("--retry-ms", type=int, default=200)
    args = parser.parse_args()
    os.environ["LUMOD_CARD_RETRY_MAX_MS"] = str(args.retry_ms)
    # A failed load ends after two readings of the manager's state: a try every half second.
    os.environ["LUMOD_FPGA_STATE_POLLS"] = "2"
    run = rdl.Run(os.path.abspath(args.build), busy=0)
    try:
        if not run.started():
            print(run.read("run.out").decode(errors="replace"))
            return 1
        run.request("PUT", "/v2/veliaConfig", rdl.VELIA_ENGINE)
        run.board("fpgamode", "0", "never")
        run.request("PUT", "/v2/system/config", {"transformMode": "VELIA"})
        failing = lambda m: m.startswith("The FPGA design load failed")  # noqa: E731
        rdl.wait_for(lambda: any(failing(m) for m in run.request("GET", "/v2/system/status")
                                 .get("updateMsg", [])), 120)
        missing = []
        lumod_lines = set()
        began = time.monotonic()
        for n in range(args.uploads):
            status = refuse(run, n)
            if status != 400:
                print("upload %d answered %d" % (n, status))
                return 1
            shown = run.request("GET", "/v2/system/status").get("updateMsg", [])
            lumod_lines.update(m for m in shown if m.startswith("The FPGA design load "))
            # The refusals shown, newest first: n, n - 1, ... down to the oldest still shown.
            seen = [int(r[1]) for r in map(REFUSED.search, shown) if r]
            if not seen or seen != list(range(n, n - len(seen), -1)):
                missing.append((n, seen[:8]))
        took = time.monotonic() - began
        print("refused uploads %d in %.1f s (%.0f a second), %d distinct lumod lines on the loads "
              "meanwhile, %d checks with a refusal missing"
              % (args.uploads, took, args.uploads / took, len(lumod_lines), len(missing)))
        for n, seen in missing[:10]:
            print("  after upload %d the list showed refusals %s" % (n, seen))
        run.board("fpgamode", "0", "normal")
        settled = rdl.wait_for(lambda: run.settled("VELIA"), 180, step=0.5)
        newest = next((m for m in run.request("GET", "/v2/system/status").get("updateMsg", [])
                       if m.startswith("The FPGA design load ")), "")
        print("VELIA %s; the newest line on the loads: %s" % ("settled" if settled else "did not settle", newest))
        over = newest.startswith("The FPGA design load is over: ")
        return 0 if settled and over and not missing else 1
    finally:
        run.close()


if __name__ == "__main__":
    sys.exit(main())
