"""Runs lumod on a simulated board of its own, with its own state folder, daemon key and
websocket port, and reads what it logs."""
import asyncio
import glob
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "server", "rest", "test"))
import daemon_logs  # noqa: E402
import portad_harness as ph  # noqa: E402

LUMOD = os.environ.get("LUMOD_BIN", "lumod")
KVX3SIM = os.environ.get("KVX3SIM_BIN", "kvx3sim")
free_port = ph.free_port

# The board's power-up design, the 3D-LUT design.
LUT_DESIGN = 0x10922400
# The Velia configuration whose personality runs on an engine design, and that design.
VELIA_ENGINE = {"enabled": True, "conversion": "HLG to SDR", "mode": "Display Light",
                "method": "Max(RGB)", "sdrEotf": "2.4 Gamma", "clamping": "-7 to 109 IRE",
                "implementation": "Engine", "hdrRef": 75, "sdrRef": 100, "hdrPeak": 1000,
                "gammaComp": False, "preKnee": 90, "preAmount": 0.4, "postKnee": 80,
                "postAmount": 0.3}
VELIA_DESIGN = 0x10922403


# How long a test waits for an event by default: lumod's start-up alone takes more than 20 s on
# two cores shared with a loaded test run. A wait ends as soon as its event comes.
WAIT_S = 60.0


def wait_for(condition, timeout=WAIT_S, step=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(step)
    return condition()


class Lumod:
    """One lumod process. boards: the models of boards 0, 1, ... (None: no board)."""

    def __init__(self, args=(), boards=("0x10922400",), rest_port=None, key=ph.KEY, env=None):
        # Shows lumod's output when a test fails (daemon_logs).
        self.tmp = daemon_logs.StateFolder(self, "lumod-test-")
        self.state = self.tmp.name
        self.sim = os.path.join(self.state, "kvx3sim")
        os.makedirs(self.sim)
        for index, model in enumerate(boards):
            subprocess.run([KVX3SIM, "-d", self.sim, "init", str(index), model], check=True,
                           stdout=subprocess.DEVNULL)
        self.log_dir = self.dir("log")
        self.key_file = os.path.join(self.dir("mnt"), "daemonKey")
        with open(self.key_file, "w") as f:
            f.write(key + "\n")
        self.rest_port = rest_port if rest_port is not None else free_port()
        self.ws_port = free_port()
        self.args = list(args)
        self.extra_env = env or {}
        self.proc = None
        self.out_path = os.path.join(self.state, "lumod.out")

    def dir(self, name):
        path = os.path.join(self.state, name)
        os.makedirs(path, exist_ok=True)
        return path

    def board(self, command, *args):
        """Runs the board tool's `command` on board 0 of this lumod's simulation; what it printed."""
        return subprocess.run([KVX3SIM, "-d", self.sim, command, "0", *args], check=True,
                              stdout=subprocess.PIPE, text=True).stdout

    def command(self, extra=None):
        base = [LUMOD, "-a", "127.0.0.1", "-p", str(self.rest_port), "-l", self.log_dir,
                "-L", self.dir("lib"), "-e", self.dir("extra")]
        return base + (self.args if extra is None else extra)

    def environment(self):
        # The runtime folder as the session manager makes it: the owner's alone.
        os.chmod(self.dir("xdg-runtime"), 0o700)
        env = dict(os.environ)
        env.update({
            "ORVU_KVX3_SIM": self.sim,
            "ORVU_DAEMON_KEY_FILE": self.key_file,
            "LUMOD_WEBSOCKET_PORT": str(self.ws_port),
            "QT_QPA_PLATFORM": "offscreen",
            "XDG_CACHE_HOME": self.dir("xdg-cache"),
            "XDG_RUNTIME_DIR": self.dir("xdg-runtime"),
        })
        env.update(self.extra_env)
        return env

    def start(self, extra=None, preexec_fn=None):
        self.out = open(self.out_path, "ab")
        self.proc = subprocess.Popen(self.command(extra), env=self.environment(),
                                     stdout=self.out, stderr=self.out, preexec_fn=preexec_fn)
        return self

    def run(self, extra=None, timeout=30):
        """Runs to its end; gives (status, output)."""
        p = subprocess.run(self.command(extra), env=self.environment(), capture_output=True,
                           timeout=timeout)
        return p.returncode, (p.stdout + p.stderr).decode("utf-8", "replace")

    def daemon_logs(self):
        # A lumod that crashed says why only in its crash log, in the log folder.
        crashes = sorted(glob.glob(os.path.join(self.log_dir, "lumod_crash_*.log")))
        return [("lumod output", self.out_path)] + [("lumod crash log", path) for path in crashes]

    def output(self):
        with open(self.out_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def wait_output(self, pattern, timeout=WAIT_S, count=1):
        rx = re.compile(pattern, re.M)
        found = wait_for(lambda: len(rx.findall(self.output())) >= count, timeout)
        if not found:
            self.note_state("the wait for %r ran out" % pattern)
        return found

    def run_client(self, scenario):
        """Runs the websocket client coroutine `scenario`; when its connection fails, the error
        tells what lumod was doing then."""
        try:
            return asyncio.run(scenario)
        except OSError as e:
            self.note_state("the websocket client failed: %r" % e)
            raise AssertionError("websocket port %d: %r\n%s"
                                 % (self.ws_port, e, self.output()[-8000:])) from e

    def note_state(self, why):
        """Adds to the output what lumod is doing: whether it still runs, and each thread's
        state and stack, so that a failed wait shows where lumod stands."""
        if self.proc is None:
            return
        lines = ["", "---- %s" % why]
        code = self.proc.poll()
        if code is not None:
            lines.append("lumod ended with status %d" % code)
        else:
            pid = self.proc.pid
            try:
                for task in sorted(os.listdir("/proc/%d/task" % pid), key=int):
                    with open("/proc/%d/task/%s/stat" % (pid, task)) as f:
                        stat = f.read()
                    name = stat[stat.index("(") + 1:stat.rindex(")")]
                    state = stat[stat.rindex(")") + 2:].split()[0]
                    lines.append("thread %s %s: %s" % (task, name, state))
            except OSError as e:
                lines.append("threads not read: %s" % e)
            if shutil.which("gdb"):
                try:
                    bt = subprocess.run(["gdb", "-nx", "-batch", "-p", str(pid),
                                         "-ex", "thread apply all bt 16"],
                                        stdin=subprocess.DEVNULL, capture_output=True,
                                        text=True, timeout=120)
                    lines.append(bt.stdout + bt.stderr[-2000:])
                except subprocess.TimeoutExpired:
                    lines.append("gdb did not end")
        with open(self.out_path, "a") as f:
            f.write("\n".join(lines) + "\n")

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def stop(self, sig=signal.SIGINT, timeout=WAIT_S):
        if self.proc is None:
            return None
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
        try:
            code = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            code = "killed"
        self.proc = None
        self.out.close()
        return code

    def close(self):
        self.stop()
        self.tmp.cleanup()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.close()


def start_fpga_manager(sim, root, timeout=20.0):
    """Starts the simulated board's FPGA manager of board 0 under the platform root and waits
    for its ready line, from which on it answers every write of "firmware"; the process. What
    it says (a line for each load it answered) goes to the file `proc.log_path`, which
    `fpga_loads(proc)` reads."""
    log_path = os.path.join(sim, "fpga-manager.out")
    with open(log_path, "wb") as out:
        proc = subprocess.Popen([KVX3SIM, "-d", sim, "fpga", "0", root], stdout=out,
                                stderr=subprocess.STDOUT)
    proc.log_path = log_path
    deadline = time.monotonic() + timeout
    while b"ready\n" not in _read(log_path):
        if time.monotonic() > deadline or proc.poll() is not None:
            proc.kill()
            proc.wait()
            raise RuntimeError("the FPGA manager did not start: %r" % _read(log_path))
        time.sleep(0.02)
    return proc


def _read(path):
    with open(path, "rb") as f:
        return f.read()


def fpga_loads(manager):
    """The images the FPGA manager has answered loads of, in order, with their outcomes."""
    return re.findall(r'load of "([^"]*)" ended: (.*)', _read(manager.log_path).decode())


class SilentServer:
    """Accepts connections and never answers."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(64)
        self.port = self.sock.getsockname()[1]

    def close(self):
        self.sock.close()
