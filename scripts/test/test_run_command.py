"""The run command (scripts/run.sh) on a finished build: its stop on Ctrl-C in a terminal and on
a SIGINT to its process group from a non-interactive shell ends every process it started, and
each state folder gets a dynamic-LUT store of its own."""

import os
import pty
import select
import signal
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "src", "server", "rest", "test"))
sys.path.insert(0, os.path.join(ROOT, "src", "lumod", "core", "test"))
import portad_harness  # noqa: E402
from lumod_harness import wait_for  # noqa: E402

RUN = os.path.join(ROOT, "scripts", "run.sh")
BUILD = os.environ.get("RUN_BUILD_DIR", os.path.join(ROOT, "build"))
READY = b"stop with Ctrl-C"


def session_processes(sid):
    """pid -> command name of every live process of the session."""
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        if fields[0] != "Z" and int(fields[3]) == sid:
            found[int(entry)] = name
    return found


def environ_of(pid):
    with open("/proc/%d/environ" % pid, "rb") as f:
        pairs = [item.split(b"=", 1) for item in f.read().split(b"\0") if b"=" in item]
    return {k.decode(): v.decode() for k, v in pairs}


def reap(pid, timeout):
    """The wait status of a child once it has ended, or None after the time-out."""
    end = time.monotonic() + timeout
    while True:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done == pid:
            return status
        if time.monotonic() > end:
            return None
        time.sleep(0.1)


class RunCommand(unittest.TestCase):
    def setUp(self):
        self.state = self.enterContext(tempfile.TemporaryDirectory(prefix="run-command-"))
        self.env = dict(os.environ)
        self.env.update({"RUN_BUILD_DIR": BUILD, "RUN_STATE_DIR": self.state,
                         "PORTAD_PORT": str(portad_harness.free_port()),
                         "LUMOD_WEBSOCKET_PORT": str(portad_harness.free_port())})
        self.env.pop("PORTAD_LUMOD_WEBSOCKET_URL", None)
        self.sid = None
        self.addCleanup(self.kill_leftovers)

    def kill_leftovers(self):
        if self.sid is not None:
            for pid in session_processes(self.sid):
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass

    def daemons(self):
        """The run's lumod and portad once both are up (their pids), else None."""
        names = session_processes(self.sid)
        pids = {name: pid for pid, name in names.items() if name in ("lumod", "portad")}
        return pids if len(pids) == 2 else None

    def assert_everything_ends(self, timeout=60):
        left = wait_for(lambda: not session_processes(self.sid), timeout)
        self.assertTrue(left, session_processes(self.sid))

    @staticmethod
    def read(path):
        with open(path, "rb") as f:
            return f.read()

    def log(self, name):
        with open(os.path.join(self.state, "log", name), errors="replace") as f:
            return f.read()

    @staticmethod
    def drain(fd, into):
        while True:
            try:
                data = os.read(fd, 4096)
            except OSError:
                return
            if not data:
                return
            into += data

    def test_ctrl_c_in_a_terminal_stops_in_order_with_status_0(self):
        pid, master = pty.fork()
        if pid == 0:  # the child is a session leader with the terminal as controlling one
            os.execve(RUN, [RUN], self.env)
        self.addCleanup(os.close, master)
        self.sid = pid
        # The terminal is read all along, so that no daemon blocks on a full terminal.
        seen = bytearray()
        reader = threading.Thread(target=self.drain, args=(master, seen), daemon=True)
        reader.start()
        self.assertTrue(wait_for(lambda: READY in seen, 120), seen.decode(errors="replace"))
        daemons = wait_for(self.daemons, 30)
        self.assertTrue(daemons, session_processes(self.sid))
        # The run's dynamic-LUT store is its state folder's, and lumod and portad share it.
        keys = {environ_of(daemons["lumod"])["LUMOD_DYNLUT_KEY"],
                environ_of(daemons["portad"])["PORTAD_DYNLUT_KEY"]}
        self.assertEqual(len(keys), 1)
        self.assertNotIn("tn_dynlut", keys)

        # A second run on the same state folder is refused and leaves the first alone.
        second = subprocess.run([RUN], env=self.env, capture_output=True, text=True, timeout=60)
        self.assertEqual(second.returncode, 1)
        self.assertIn("in use by another run", second.stderr)
        self.assertEqual(self.daemons(), daemons)

        os.write(master, termios.tcgetattr(master)[6][termios.VINTR])
        status = reap(pid, 60)
        self.assertIsNotNone(status, session_processes(self.sid))
        self.assertTrue(os.WIFEXITED(status), status)
        self.assertEqual(os.WEXITSTATUS(status), 0)
        self.assert_everything_ends()
        self.assertIn("supervise: lumod stopped", self.log("lumod.out"))
        self.assertNotIn("starting it again", self.log("lumod.out"))

    def test_lumod_restarts_and_sigint_to_the_group_from_a_non_interactive_shell_ends_all(self):
        out = open(os.path.join(self.state, "run.out"), "wb")
        self.addCleanup(out.close)
        # A non-interactive shell starts its background commands with SIGINT ignored.
        shell = subprocess.Popen(["/bin/sh", "-c", '"$0" & wait', RUN], env=self.env,
                                 stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                                 start_new_session=True)
        self.sid = shell.pid
        daemons = wait_for(self.daemons, 120, step=0.2)
        self.assertTrue(daemons, session_processes(self.sid))
        self.assertTrue(wait_for(lambda: READY in self.read(out.name), 30))
        # lumod is started again when it ends, like knobd and tetherd.
        os.kill(daemons["lumod"], signal.SIGKILL)
        again = wait_for(lambda: (self.daemons() or {}).get("lumod") not in (None, daemons["lumod"]),
                         30, step=0.2)
        self.assertTrue(again, self.log("lumod.out"))
        os.killpg(shell.pid, signal.SIGINT)
        shell.wait(30)
        self.assert_everything_ends()


if __name__ == "__main__":
    unittest.main()
