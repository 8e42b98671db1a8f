"""Design loads in the run command (scripts/run.sh) on a finished build, as a user makes them:
the run started in the background of a shell, the transform mode switched between LUT and
VELIA over the REST API with the daemon key, each switch followed until the system status shows
it settled on the design it needs with a picture on SDI output 2. Busy loops beside it stand for
a loaded machine. Used by the run command's test and by bench/run_command_design_loads.py."""

import fcntl
import json
import os
import re
import signal
import subprocess
import sys
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "src", "server", "rest", "test"))
sys.path.insert(0, os.path.join(ROOT, "src", "lumod", "core", "test"))
import daemon_logs  # noqa: E402
import portad_harness  # noqa: E402
from lumod_harness import VELIA_ENGINE, LUT_DESIGN, VELIA_DESIGN, wait_for  # noqa: E402

RUN = os.path.join(ROOT, "scripts", "run.sh")
READY = b"stop with Ctrl-C"
MODES = {"LUT": (LUT_DESIGN, "tavo_3dlut.sbt"), "VELIA": (VELIA_DESIGN, "tavo_ve_cfg3.sbt")}


class Run:
    """One run of the run command on a state folder of its own, with `busy` busy loops, on
    `port` (one held for it when None) and with `env` added to its environment."""

    def __init__(self, build, busy=2, port=None, env=None):
        # The run's output and its daemons' are shown when a test fails (daemon_logs).
        self.tmp = daemon_logs.StateFolder(self, "run-loads-")
        self.state = self.tmp.name
        self.port = portad_harness.free_port() if port is None else port
        self.env = dict(os.environ)
        self.env.update({"RUN_BUILD_DIR": build, "RUN_STATE_DIR": self.state,
                         "PORTAD_PORT": str(self.port),
                         "LUMOD_WEBSOCKET_PORT": str(portad_harness.free_port())})
        self.env.pop("PORTAD_LUMOD_WEBSOCKET_URL", None)
        self.env.update(env or {})
        self.build = build
        self.shell = None
        self.start()
        self.busy = [subprocess.Popen(["/bin/sh", "-c", "while :; do :; done"])
                     for _ in range(busy)]
        self.key = None

    def daemon_logs(self):
        return run_logs(self.state)

    def start(self):
        """Starts the run command on the state folder, in the background of a shell."""
        self.out = open(os.path.join(self.state, "run.out"), "wb")
        # The shell's status is the run command's.
        self.shell = subprocess.Popen(["/bin/sh", "-c", '"$0" & wait $!', RUN], env=self.env,
                                      stdin=subprocess.DEVNULL, stdout=self.out,
                                      stderr=self.out, start_new_session=True)

    def stop(self, timeout=60):
        """Stops it as Ctrl-C would (SIGINT to its process group); whether it and every
        process it started ended in time (they hold the state folder's run lock until then)."""
        try:
            os.killpg(self.shell.pid, signal.SIGINT)
            self.shell.wait(timeout)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            pass
        self.out.close()
        with open(os.path.join(self.state, "run.lock"), "a") as lock:
            def free():
                try:
                    fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
                except BlockingIOError:
                    return False
                fcntl.flock(lock, fcntl.LOCK_UN)
                return True
            return wait_for(free, timeout, step=0.1)

    def started(self, timeout=120):
        if not wait_for(lambda: READY in self.read("run.out"), timeout, step=0.2):
            return False
        with open(os.path.join(self.state, "mnt", "daemonKey")) as f:
            self.key = f.read().strip()
        return True

    def read(self, name):
        try:
            with open(os.path.join(self.state, name), "rb") as f:
                return f.read()
        except OSError:
            return b""

    def log(self, name):
        return self.read(os.path.join("log", name)).decode(errors="replace")

    def request(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request("http://127.0.0.1:%d%s" % (self.port, path), data=data,
                                     method=method, headers={"X-API-KEY": self.key,
                                                             "Content-Type": "application/json"})
        with urllib.request.urlopen(req, timeout=10) as r:
            text = r.read()
        return json.loads(text) if text.strip() else None

    def board(self, *args):
        return subprocess.run([os.path.join(self.build, "bin", "kvx3sim"), "-d",
                               os.path.join(self.state, "kvx3sim"), *args], check=True,
                              stdout=subprocess.PIPE, text=True).stdout

    def changing(self):
        return self.request("GET", "/v2/system/status").get("transformModeChanging") is True

    def lit(self):
        picture = os.path.join(self.state, "sdi-output-2")
        self.board("sdiout", "0", "1", picture)
        with open(picture, "rb") as f:
            return f.read().strip(b"\0") != b""

    def manager_state(self):
        path = os.path.join(self.state, "panel", "sys", "class", "fpga_manager", "fpga0", "state")
        with open(path) as f:
            return f.read().strip()

    def design(self):
        return int(self.board("peek", "0", "50").split()[-1], 0)

    def images(self):
        """The loads the FPGA manager answered: (image, outcome)."""
        return re.findall(r'load of "([^"]*)" ended: (.*)', self.log("fpga-manager.out"))

    def settled(self, mode):
        try:
            return (not self.changing() and self.manager_state() == "operating"
                    and self.design() == MODES[mode][0] and self.lit())
        except (OSError, ValueError, subprocess.CalledProcessError):
            return False

    def switch(self, mode, timeout):
        """Asks for `mode` and waits until it has settled; (seconds taken or None, the images
        loaded for it)."""
        before = len(self.images())
        asked = time.monotonic()
        self.request("PUT", "/v2/system/config", {"transformMode": mode})
        # Seen as going on first, then settled.
        wait_for(self.changing, 30, step=0.1)
        done = wait_for(lambda: self.settled(mode), timeout, step=0.25)
        took = time.monotonic() - asked if done else None
        return took, self.images()[before:]

    def close(self):
        for p in self.busy:
            p.kill()
            p.wait()
        self.stop()
        self.tmp.cleanup()


def run_logs(state):
    """The run command's output and its daemons' in the state folder."""
    logs = [("run command output", os.path.join(state, "run.out"))]
    folder = os.path.join(state, "log")
    if os.path.isdir(folder):
        logs += [(name, os.path.join(folder, name)) for name in sorted(os.listdir(folder))
                 if name.endswith(".out")]
    return logs


def alternate(run, count, timeout, report=None):
    """Settles in LUT, sets the Velia engine configuration, then `count` switches VELIA, LUT,
    ...; the list of (mode, seconds or None, images)."""
    run.request("PUT", "/v2/veliaConfig", VELIA_ENGINE)
    wait_for(lambda: run.settled("LUT"), timeout, step=0.25)
    results = []
    for n in range(count):
        mode = "VELIA" if n % 2 == 0 else "LUT"
        took, images = run.switch(mode, timeout)
        results.append((mode, took, images))
        if report:
            report(n, mode, took, images)
        if took is None:
            break
    return results
