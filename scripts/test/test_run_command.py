"""The run command (scripts/run.sh) on a finished build: its stop on Ctrl-C in a terminal and on
a SIGINT to its process group from a non-interactive shell ends every process it started, lumod
before portad; it listens on loopback unless told otherwise; each state folder gets a dynamic-LUT store and a runtime folder of its own, keeps
the previous run's daemon output, and a second run on a busy one is refused before its set-up,
naming the run command that holds it. After a kill -9 of the run command what it started ends by
itself, and a new start on the state folder ends what is left of the dead run and comes up."""

import os
import pty
import select
import shutil
import signal
import socket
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
sys.path.insert(0, HERE)
import daemon_logs  # noqa: E402
import portad_harness  # noqa: E402
import run_design_loads  # noqa: E402
from lumod_harness import wait_for  # noqa: E402

RUN = os.path.join(ROOT, "scripts", "run.sh")
BUILD = os.environ.get("RUN_BUILD_DIR", os.path.join(ROOT, "build"))
READY = b"stop with Ctrl-C"


def run_processes(state):
    """pid -> command name of every live process of the run on the state folder (they all have
    its RUN_STATE_DIR, whatever their session)."""
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
            if environ_of(int(entry)).get("RUN_STATE_DIR") != state:
                continue
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        if stat[stat.rindex(")") + 2:].split()[0] != "Z":
            found[int(entry)] = name
    return found


def stop_process(pid, timeout=30):
    """SIGSTOPs the process pid and waits, with a deadline, until each of its threads has stopped
    (state T): before that a signal sent to it is acted on at once, and one it has no handler for
    (a SIGTERM) ends it whether a SIGSTOP is pending or not. Whether it stopped."""
    os.kill(pid, signal.SIGSTOP)

    def stopped():
        states = []
        try:
            tasks = os.listdir("/proc/%d/task" % pid)
        except OSError:
            return False
        for task in tasks:
            try:
                with open("/proc/%d/task/%s/stat" % (pid, task)) as f:
                    stat = f.read()
            except OSError:
                continue
            states.append(stat[stat.rindex(")") + 2])
        return bool(states) and all(state == "T" for state in states)
    return wait_for(stopped, timeout, step=0.01)


def watch_ends(pids, names=("lumod", "portad")):
    """A list that the names of the processes {name: pid} join in the order in which they end
    (those seen ended at the same moment in the order of names)."""
    ended = []
    fds = {os.pidfd_open(pids[name]): name for name in names}

    def watch():
        poller = select.poll()
        for fd in fds:
            poller.register(fd, select.POLLIN)
        while fds:
            for fd, _ in poller.poll():
                ended.append(fds.pop(fd))
                poller.unregister(fd)
                os.close(fd)

    threading.Thread(target=watch, daemon=True).start()
    return ended


def environ_of(pid):
    with open("/proc/%d/environ" % pid, "rb") as f:
        pairs = [item.split(b"=", 1) for item in f.read().split(b"\0") if b"=" in item]
    return {k.decode(): v.decode() for k, v in pairs}


def listening_on(port):
    """The addresses of the sockets that listen on the TCP port ("0.0.0.0", "::", "127.0.0.1",
    ...)."""
    found = set()
    for table, v6 in (("/proc/net/tcp", False), ("/proc/net/tcp6", True)):
        try:
            with open(table) as f:
                rows = f.read().splitlines()[1:]
        except OSError:
            continue
        for row in rows:
            fields = row.split()
            address, _, hexport = fields[1].partition(":")
            if fields[3] != "0A" or int(hexport, 16) != port:  # 0A: LISTEN
                continue
            raw = bytes.fromhex(address)
            # The kernel writes each 32-bit word in host order (little-endian here).
            raw = b"".join(raw[i:i + 4][::-1] for i in range(0, len(raw), 4))
            found.add(socket.inet_ntop(socket.AF_INET6 if v6 else socket.AF_INET, raw))
    return found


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
        # What the run and its daemons said is shown when the case fails (daemon_logs).
        daemon_logs.register(self)
        self.addCleanup(daemon_logs.release, self)
        self.env = dict(os.environ)
        self.env.update({"RUN_BUILD_DIR": BUILD, "RUN_STATE_DIR": self.state,
                         "PORTAD_PORT": str(portad_harness.free_port()),
                         "LUMOD_WEBSOCKET_PORT": str(portad_harness.free_port())})
        self.env.pop("PORTAD_LUMOD_WEBSOCKET_URL", None)
        self.addCleanup(self.kill_leftovers)

    def daemon_logs(self):
        return run_design_loads.run_logs(self.state)

    def kill_leftovers(self):
        for pid in run_processes(self.state):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def daemons(self):
        """The run's lumod and portad once both are up (their pids), else None."""
        names = run_processes(self.state)
        pids = {name: pid for pid, name in names.items() if name in ("lumod", "portad")}
        return pids if len(pids) == 2 else None

    def assert_everything_ends(self, timeout=60):
        left = wait_for(lambda: not run_processes(self.state), timeout)
        self.assertTrue(left, run_processes(self.state))

    def assert_refused_before_its_set_up(self, holder):
        """A second run on the state folder that the run command `holder` (its pid) holds, from
        a tree whose set-up only leaves a mark."""
        tree = self.enterContext(tempfile.TemporaryDirectory(prefix="run-tree-"))
        os.mkdir(os.path.join(tree, "scripts"))
        shutil.copy(RUN, os.path.join(tree, "scripts", "run.sh"))
        mark = os.path.join(tree, "set-up ran")
        with open(os.path.join(tree, "scripts", "setup.sh"), "w") as f:
            f.write("#!/bin/sh\ntouch '%s'\nexit 1\n" % mark)
        os.chmod(os.path.join(tree, "scripts", "setup.sh"), 0o755)
        env = dict(self.env)
        env.pop("RUN_BUILD_DIR")
        second = subprocess.run([os.path.join(tree, "scripts", "run.sh")], env=env,
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(second.returncode, 1, second.stderr)
        self.assertIn("in use by another run (run.sh, pid %d)" % holder, second.stderr)
        self.assertFalse(os.path.exists(mark), "the set-up ran before the refusal")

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
        # The terminal is read all along, so that no daemon blocks on a full terminal.
        seen = bytearray()
        reader = threading.Thread(target=self.drain, args=(master, seen), daemon=True)
        reader.start()
        self.assertTrue(wait_for(lambda: READY in seen, 120), seen.decode(errors="replace"))
        daemons = wait_for(self.daemons, 30)
        self.assertTrue(daemons, run_processes(self.state))
        # The web UI, the API and lumod's websocket are reached from this machine only (the web
        # login is off at first).
        for name in ("PORTAD_PORT", "LUMOD_WEBSOCKET_PORT"):
            port = int(self.env[name])
            self.assertTrue(wait_for(lambda: listening_on(port), 30), name)
            self.assertEqual(listening_on(port), {"127.0.0.1"}, name)
        # The run's dynamic-LUT store is its state folder's, and lumod and portad share it.
        keys = {environ_of(daemons["lumod"])["LUMOD_DYNLUT_KEY"],
                environ_of(daemons["portad"])["PORTAD_DYNLUT_KEY"]}
        self.assertEqual(len(keys), 1)
        self.assertNotIn("tn_dynlut", keys)
        # Its runtime folder (where lumod marks an FPGA image load) is the state folder's too.
        runtime = environ_of(daemons["lumod"])["XDG_RUNTIME_DIR"]
        self.assertEqual(runtime, os.path.join(self.state, "runtime"))
        self.assertEqual(os.stat(runtime).st_mode & 0o777, 0o700)

        # A second run on the same state folder is refused at once and leaves the first alone,
        # also when the first one's record is damaged: its run command holds the lock.
        self.assert_refused_before_its_set_up(pid)
        record = os.path.join(self.state, "run.pid")
        kept = self.read(record)
        for damaged in (b"", b"junk\n", b"%d\n" % pid):
            with open(record, "wb") as f:
                f.write(damaged)
            self.assert_refused_before_its_set_up(pid)
        with open(record, "wb") as f:
            f.write(kept)
        self.assertEqual(self.daemons(), daemons)

        # Ctrl-C reaches the run command only, which stops lumod before portad.
        ended = watch_ends(daemons)
        os.write(master, termios.tcgetattr(master)[6][termios.VINTR])
        status = reap(pid, 60)
        self.assertIsNotNone(status, run_processes(self.state))
        self.assertTrue(os.WIFEXITED(status), status)
        self.assertEqual(os.WEXITSTATUS(status), 0)
        self.assert_everything_ends()
        self.assertTrue(wait_for(lambda: len(ended) == 2, 10), ended)
        self.assertEqual(ended, ["lumod", "portad"])
        self.assertIn("supervise: lumod stopped", self.log("lumod.out"))
        self.assertNotIn("starting it again", self.log("lumod.out"))

    def test_lumod_restarts_and_sigint_to_the_group_from_a_non_interactive_shell_ends_all(self):
        out = open(os.path.join(self.state, "run.out"), "wb")
        self.addCleanup(out.close)
        # What an earlier run wrote is kept beside this run's output.
        daemon_logs = ("lumod.out", "knobd.out", "tetherd.out")
        os.mkdir(os.path.join(self.state, "log"))
        for name in daemon_logs:
            with open(os.path.join(self.state, "log", name), "w") as f:
                f.write("the earlier run's %s\n" % name)
        # Opened to the network on request.
        self.env["RUN_ON_NETWORK"] = "1"
        # A non-interactive shell starts its background commands with SIGINT ignored.
        shell = subprocess.Popen(["/bin/sh", "-c", '"$0" & wait', RUN], env=self.env,
                                 stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                                 start_new_session=True)
        daemons = wait_for(self.daemons, 120, step=0.2)
        self.assertTrue(daemons, run_processes(self.state))
        self.assertTrue(wait_for(lambda: READY in self.read(out.name), 30))
        for name in daemon_logs:
            self.assertEqual(self.log(name + ".1"), "the earlier run's %s\n" % name)
            self.assertNotIn("earlier run", self.log(name))
        for name in ("PORTAD_PORT", "LUMOD_WEBSOCKET_PORT"):
            port = int(self.env[name])
            self.assertTrue(wait_for(lambda: listening_on(port), 30), name)
            self.assertTrue(listening_on(port) & {"::", "0.0.0.0"}, listening_on(port))
        # lumod is started again when it ends, like knobd and tetherd.
        os.kill(daemons["lumod"], signal.SIGKILL)
        again = wait_for(lambda: (self.daemons() or {}).get("lumod") not in (None, daemons["lumod"]),
                         30, step=0.2)
        self.assertTrue(again, self.log("lumod.out"))
        ended = watch_ends(self.daemons())
        os.killpg(shell.pid, signal.SIGINT)
        shell.wait(30)
        self.assert_everything_ends()
        self.assertTrue(wait_for(lambda: len(ended) == 2, 10), ended)
        self.assertEqual(ended, ["lumod", "portad"], self.read(out.name).decode(errors="replace"))


class KilledRunCommand(unittest.TestCase):
    def test_its_daemons_end_and_a_new_start_ends_what_is_left_and_comes_up(self):
        run = run_design_loads.Run(BUILD, busy=0)
        self.addCleanup(run.close)
        self.addCleanup(lambda: [os.kill(p, signal.SIGKILL) for p in run_processes(run.state)])
        self.assertTrue(run.started(), run.read("run.out").decode(errors="replace"))
        first = run_processes(run.state)
        command = [pid for pid, name in first.items() if name == "run.sh"]
        self.assertEqual(len(command), 1, first)
        # knobd's supervisor stopped (SIGSTOP): it (and its knobd, until that ends when portad
        # has gone) outlives the run command, holding the lock, until something lets it go on.
        supervisor = [pid for pid, name in first.items() if name == "supervise.sh"
                      and "knobd" in self.read_cmdline(pid)]
        self.assertEqual(len(supervisor), 1, first)
        self.assertTrue(stop_process(supervisor[0]), first)
        self.addCleanup(lambda: os.kill(supervisor[0], signal.SIGCONT) if supervisor[0]
                        in run_processes(run.state) else None)
        os.kill(command[0], signal.SIGKILL)
        run.shell.wait(30)
        # Everything else ends with it: no daemon is started again.
        alone = wait_for(lambda: set(run_processes(run.state).values()) <= {"supervise.sh", "knobd"},
                         60, step=0.2)
        self.assertTrue(alone, run_processes(run.state))
        left = run_processes(run.state)
        self.assertIn(supervisor[0], left)
        # A new start on the state folder ends them and comes up with the picture.
        run.out.close()
        run.start()
        restarted = time.monotonic()
        self.assertTrue(run.started(60), run.read("run.out").decode(errors="replace"))
        up = wait_for(lambda: run.settled("LUT"), 60 - (time.monotonic() - restarted), step=0.25)
        self.assertTrue(up, (run.read("run.out"), run.log("lumod.out")[-4000:]))
        print("up with the picture %.1f s after the start" % (time.monotonic() - restarted),
              file=sys.stderr)
        self.assertFalse(set(left) & set(run_processes(run.state)), run_processes(run.state))
        said = run.read("run.out").decode(errors="replace")
        for pid, name in left.items():
            self.assertIn(" %d %s" % (pid, name), said.partition("ending what it left:")[2])
        self.assertTrue(run.stop(), run.read("run.out").decode(errors="replace"))
        self.assertTrue(wait_for(lambda: not run_processes(run.state), 30),
                        run_processes(run.state))

    @staticmethod
    def read_cmdline(pid):
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read().decode(errors="replace")


if __name__ == "__main__":
    unittest.main()
