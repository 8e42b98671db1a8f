#!/usr/bin/python3
# lumod's CPU while idle and the time from a PUT of the first 1D LUT stage to the board's latch
# of the new table, on the run command's set-up (scripts/run.sh): the simulated board with a
# steady 1080i59.94 picture on SDI input 1, portad, the board's FPGA manager, lumod (preview
# on), tetherd and knobd. Each run starts everything afresh in a folder of its own.
#
#   bench/lumod_idle_latch.py [--build build] [--runs 3] [--idle-seconds 10] [--samples 20]
#
# Idle CPU is lumod's user + system time over the idle window, as a share of one core; the
# latch time runs from the PUT to the moment the board's load count of the unit goes up, read
# from the board's LUT file every half millisecond (a run of the kvx3sim tool takes several
# milliseconds on a loaded machine, too coarse for the mark; the file's counts are checked
# against the tool's first). The figures of each run and their medians are printed; lumod
# polls portad every 200 ms, so one period is the mark for the latch.
import argparse
import json
import os
import random
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
KEY = "Bench-idle-1"
PERIOD_MS = 200


sys.path.insert(0, os.path.join(ROOT, "src", "server", "rest", "test"))
from portad_harness import hold_port as free_port  # noqa: E402  ports held for the whole run


def request(port, method, path, body=None, timeout=5):
    data = json.dumps(body).encode() if body is not None else None
    req = urllib.request.Request(f"http://127.0.0.1:{port}{path}", data=data, method=method,
                                 headers={"X-API-KEY": KEY, "Content-Type": "application/json"})
    with urllib.request.urlopen(req, timeout=timeout) as reply:
        return reply.read()


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Setup:
    """The daemons of scripts/run.sh on a fresh board in a folder of its own."""

    def __init__(self, build):
        self.build = os.path.abspath(build)
        self.state = tempfile.mkdtemp(prefix="lumod-idle-bench-")
        self.port = free_port()
        self.procs = []
        self.lumod = None
        self.sim = os.path.join(self.state, "kvx3sim")
        self.env = dict(os.environ)
        self.env.update({"ORVU_KVX3_SIM": self.sim, "QT_QPA_PLATFORM": "offscreen",
                         "LUMOD_WEBSOCKET_PORT": str(free_port()),
                         "ORVU_DAEMON_KEY_FILE": os.path.join(self.state, "mnt", "daemonKey"),
                         "PORTAD_MOUNT_CONFIG_DIR": os.path.join(self.state, "mnt"),
                         "PORTAD_SHARED_FILES_DIR": os.path.join(self.state, "html") + "/"})
        self.env["PORTAD_LUMOD_WEBSOCKET_URL"] = "ws://127.0.0.1:" + self.env["LUMOD_WEBSOCKET_PORT"]

    def tool(self, *args):
        return subprocess.run([os.path.join(self.build, "bin", "kvx3sim"), "-d", self.sim, *args],
                              env=self.env, check=True, capture_output=True, text=True).stdout

    def spawn(self, args, log, **extra):
        env = dict(self.env)
        env.update(extra)
        out = open(os.path.join(self.state, "log", log), "w")
        proc = subprocess.Popen(args, env=env, stdout=out, stderr=subprocess.STDOUT, cwd=ROOT,
                                start_new_session=True)
        self.procs.append(proc)
        return proc

    def start(self):
        for d in ("config", "library", "presets", "log", "mnt", "html", "lumod/log", "lumod/extra",
                  "tether"):
            os.makedirs(os.path.join(self.state, d), exist_ok=True)
        with open(self.env["ORVU_DAEMON_KEY_FILE"], "w") as f:
            f.write(KEY + "\n")
        os.chmod(self.env["ORVU_DAEMON_KEY_FILE"], 0o600)
        self.tool("init", "0")
        self.tool("input", "0", "0", "format=2")
        picture = os.path.join(self.state, "input-picture")
        subprocess.run(["/usr/bin/python3", os.path.join(ROOT, "platform/kvx3sim/tools/testpicture.py"),
                        "1920", "1080", picture], check=True)
        self.tool("picture", "0", "0", "ycbcr422-10", "1920x1080", picture)
        self.tool("temp", "0", "45")
        panel = os.path.join(self.state, "panel")
        subprocess.run([os.path.join(ROOT, "knobd/sim/make-panel.sh"), panel], check=True,
                       stdout=subprocess.DEVNULL)
        bin_ = os.path.join(self.build, "bin")
        s = self.state
        self.spawn([os.path.join(bin_, "portad"), "-p", str(self.port), "-c", f"{s}/config",
                    "-L", f"{s}/library", "-P", f"{s}/presets", "-l", f"{s}/log"], "portad.out")
        self.spawn([os.path.join(bin_, "kvx3sim"), "-d", self.sim, "fpga", "0", panel], "fpga.out")
        deadline = time.monotonic() + 30
        while True:
            try:
                urllib.request.urlopen(f"http://127.0.0.1:{self.port}/robots.txt", timeout=2).read()
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise RuntimeError("portad did not start")
                time.sleep(0.1)
        self.lumod = self.spawn([os.path.join(bin_, "lumod"), "-a", "127.0.0.1", "-p", str(self.port),
                                 "-l", f"{s}/lumod/log", "-L", s, "-e", f"{s}/lumod/extra"],
                                "lumod.out", ORVU_PLATFORM_ROOT=panel)
        if shutil.which("socat") and os.path.exists(os.path.join(self.build, "tetherd", "tetherd")):
            self.spawn([os.path.join(ROOT, "tetherd/run-on-pty.sh"), self.build, f"{s}/tether"],
                       "tetherd.out", ORVU_REST_PORT=str(self.port))
        knobd = os.path.join(self.build, "knobd", "knobd")
        if os.path.exists(knobd):
            self.spawn([os.path.join(ROOT, "scripts/supervise.sh"), "knobd", knobd, "-m", "1"],
                       "knobd.out", ORVU_PLATFORM_ROOT=panel, ORVU_TEST_MODE="1",
                       ORVU_REST_PORT=str(self.port), ORVU_LOG_DIR=f"{s}/log")

    def stop(self):
        # lumod first with SIGINT (it restores the card), then the others' process groups.
        order = ([self.lumod] if self.lumod else []) + [p for p in self.procs if p is not self.lumod]
        for p in order:
            if p.poll() is None:
                os.killpg(p.pid, signal.SIGINT if p is self.lumod else signal.SIGTERM)
                try:
                    p.wait(timeout=20)
                except subprocess.TimeoutExpired:
                    os.killpg(p.pid, signal.SIGKILL)
                    p.wait()
        shutil.rmtree(self.state, ignore_errors=True)

    def loads(self, unit):
        return int(self.tool("lut", "0", str(unit)).split()[0])

    def load_counter(self, unit):
        """Reads the unit's load count from the board's LUT file: a word per unit after the
        file's magic word."""
        fd = os.open(os.path.join(self.sim, "board0", "lutunits"), os.O_RDONLY)
        def count():
            return struct.unpack("<I", os.pread(fd, 4, 4 + 4 * unit))[0]
        if count() != self.loads(unit):
            os.close(fd)
            raise RuntimeError("the LUT file's load count differs from the kvx3sim tool's")
        return count, lambda: os.close(fd)

    def put_stage(self, gain):
        request(self.port, "PUT", "/v2/pipelineStages",
                {"lut1d_1": {"enabled": True, "colorCorrector": {"gainRed": gain}}})


def wait_settled(setup, seconds):
    """Waits until lumod captures (the preview runs) and then a further settling time."""
    deadline = time.monotonic() + 120
    while not os.path.exists(os.path.join(setup.sim, "board0", "fb1capture")):
        if time.monotonic() > deadline or setup.lumod.poll() is not None:
            raise RuntimeError("lumod's preview did not start")
        time.sleep(0.2)
    time.sleep(seconds)


def latch_unit(setup):
    """The first 1D LUT stage's unit: the one whose load count a change of the stage raises."""
    before = [setup.loads(u) for u in range(8)]
    setup.put_stage(1.5)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        time.sleep(0.2)
        after = [setup.loads(u) for u in range(8)]
        changed = [u for u in range(8) if after[u] != before[u]]
        if changed:
            time.sleep(1)  # the rest of the change lands
            return changed[0]
    raise RuntimeError("no 1D LUT unit latched after the stage changed")


def latch_times(setup, unit, samples):
    times = []
    count, close = setup.load_counter(unit)
    try:
        for i in range(samples):
            time.sleep(random.uniform(0.3, 0.5))  # a random phase against lumod's polling
            before = count()
            start = time.monotonic()
            setup.put_stage(1.25 if i % 2 == 0 else 1.5)
            while count() == before:
                if time.monotonic() - start > 10:
                    raise RuntimeError("the stage's table was not latched within 10 s")
                time.sleep(0.0005)
            times.append((time.monotonic() - start) * 1000)
    finally:
        close()
    return times


def percentile(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, int(round(p / 100 * (len(s) - 1))))]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--idle-seconds", type=float, default=10)
    parser.add_argument("--settle-seconds", type=float, default=5)
    parser.add_argument("--samples", type=int, default=40)
    args = parser.parse_args()
    idle, median, p95 = [], [], []
    for run in range(args.runs):
        setup = Setup(args.build)
        try:
            setup.start()
            wait_settled(setup, args.settle_seconds)
            t0, c0 = time.monotonic(), cpu_seconds(setup.lumod.pid)
            time.sleep(args.idle_seconds)
            share = (cpu_seconds(setup.lumod.pid) - c0) / (time.monotonic() - t0) * 100
            unit = latch_unit(setup)
            times = latch_times(setup, unit, args.samples)
        finally:
            setup.stop()
        idle.append(share)
        median.append(statistics.median(times))
        p95.append(percentile(times, 95))
        print(f"run {run + 1}: lumod idle {share:.1f} % of a core; latch of unit {unit}: "
              f"median {median[-1]:.0f} ms, p95 {p95[-1]:.0f} ms, max {max(times):.0f} ms "
              f"({len(times)} samples)", flush=True)
    print(f"median of {args.runs} runs: lumod idle {statistics.median(idle):.1f} % of a core; "
          f"latch median {statistics.median(median):.0f} ms, p95 {statistics.median(p95):.0f} ms "
          f"(one polling period {PERIOD_MS} ms)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
