"""The run command (scripts/run.sh) on a machine it shares with other programs, on a finished
build. Another program on portad's port (IPv4, IPv6) ends the run with a non-zero status naming
the port and the program, before anything sent that program the daemon key. Any one process of
a run killed alone (a supervisor, tetherd's runner, socat, portad) leaves no daemon unguarded:
its daemon ends and runs again under a new supervisor, or the run ends with a non-zero status
saying what ended; and once the run is stopped nothing of it is left. A damaged run record does
not refuse a start beside a dead run's leftover. Each run's update package lands in its own state
folder."""

import concurrent.futures
import fcntl
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "tetherd", "test"))
import run_design_loads as rdl  # noqa: E402
import tether_harness  # noqa: E402
import test_run_command as trc  # noqa: E402
from portad_harness import hold_port, release_port  # noqa: E402
from lumod_harness import wait_for  # noqa: E402

BUILD = os.environ.get("RUN_BUILD_DIR", os.path.join(rdl.ROOT, "build"))
KEY = "Kx7mQ2pL9vR"
# Runs side by side inside one test, each with a state folder and ports of its own.
PARALLEL = 4


def in_parallel(test, rows, case):
    """Runs case(row) for every row side by side; each row's failure is reported as its own
    sub-test."""
    with concurrent.futures.ThreadPoolExecutor(PARALLEL) as pool:
        futures = [(row, pool.submit(case, row)) for row in rows]
        for row, future in futures:
            with test.subTest(row[0]):
                future.result()


def logs(state, *names):
    """The run's output and the named logs of its state folder, for a failure's message."""
    text = []
    for name in ("run.out",) + tuple(os.path.join("log", n) for n in names):
        try:
            with open(os.path.join(state, name), "rb") as f:
                text.append("--- %s\n%s" % (name, f.read()[-6000:].decode(errors="replace")))
        except OSError:
            pass
    return "\n".join(text)


class Listener:
    """Another program on a port: it listens at `address` (IPv6 with or without IPv4) and answers
    every request with an empty 200, keeping whether any carried the daemon key."""

    def __init__(self, port, family, address, v6only):
        self.sock = socket.socket(family)
        if family == socket.AF_INET6:
            self.sock.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, v6only)
        # Beside the harness's hold on the port (see hold_port).
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind((address, port))
        self.sock.listen(16)
        self.requests = 0
        self.keyed = 0
        self.closed = False
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while not self.closed:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            with conn:
                conn.settimeout(5)
                head = b""
                try:
                    while b"\r\n\r\n" not in head and len(head) < 65536:
                        data = conn.recv(4096)
                        if not data:
                            break
                        head += data
                    conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n")
                except OSError:
                    pass
                self.requests += 1
                if KEY.encode() in head or b"x-api-key" in head.lower():
                    self.keyed += 1

    def close(self):
        self.closed = True
        self.sock.close()


class TakenPort(unittest.TestCase):
    ROWS = [
        # name, family, address, IPV6_V6ONLY, the run's environment
        ("IPv4 loopback", socket.AF_INET, "127.0.0.1", 0, {}),
        ("IPv6 and IPv4 on every address (python3 -m http.server)", socket.AF_INET6, "::", 0, {}),
        ("IPv6 loopback alone", socket.AF_INET6, "::1", 1, {}),
        ("IPv6 loopback alone, the run on every address", socket.AF_INET6, "::1", 1,
         {"RUN_ON_NETWORK": "1"}),
    ]

    def case(self, row):
        name, family, address, v6only, env = row
        port = hold_port()
        try:
            listener = Listener(port, family, address, v6only)
        except OSError:
            release_port(port)
            if family == socket.AF_INET6:
                return  # a machine without IPv6
            raise
        tmp = tempfile.TemporaryDirectory(prefix="run-port-")
        state = tmp.name
        try:
            # A key kept from an earlier run, which the other program must never see.
            os.makedirs(os.path.join(state, "mnt"), mode=0o700)
            with open(os.path.join(state, "mnt", "daemonKey"), "w") as f:
                f.write(KEY + "\n")
            ws_port = hold_port()
            self.addCleanup(release_port, ws_port)
            run_env = dict(os.environ, RUN_BUILD_DIR=BUILD, RUN_STATE_DIR=state,
                           PORTAD_PORT=str(port), LUMOD_WEBSOCKET_PORT=str(ws_port), **env)
            run_env.pop("PORTAD_LUMOD_WEBSOCKET_URL", None)
            with open(os.path.join(state, "run.out"), "wb") as out:
                run = subprocess.Popen([rdl.RUN], env=run_env, stdin=subprocess.DEVNULL,
                                       stdout=out, stderr=out, start_new_session=True)
            try:
                status = run.wait(60)
            except subprocess.TimeoutExpired:
                os.killpg(run.pid, signal.SIGINT)
                run.wait(60)
                status = None
            said = logs(state, "portad.out")
            left = trc.run_processes(state)
            self.assertIsNotNone(status, "the run did not end\n" + said)
            self.assertNotEqual(status, 0, said)
            self.assertIn("port %d" % port, said)
            self.assertIn("pid %d" % os.getpid(), said)
            self.assertEqual(left, {}, said)
            self.assertEqual(listener.keyed, 0, said)
        finally:
            for pid in trc.run_processes(state):
                os.kill(pid, signal.SIGKILL)
            listener.close()
            release_port(port)
            tmp.cleanup()

    def test_another_program_on_the_port_ends_the_run_naming_it_before_any_key_reaches_it(self):
        in_parallel(self, self.ROWS, self.case)


def cmdline(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read().decode(errors="replace").split("\0")
    except OSError:
        return []


def parent(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            stat = f.read()
    except OSError:
        return None
    return int(stat[stat.rindex(")") + 2:].split()[1])


def supervisor_of(processes, name):
    """The pid of the run's supervise.sh of the daemon `name`, or None."""
    found = [pid for pid, comm in processes.items()
             if comm == "supervise.sh" and cmdline(pid)[2:3] == [name]]
    return found[0] if len(found) == 1 else None


def supervised(state, name, daemon):
    """The pid of the daemon (its command name) under a live supervisor `name` of the run, or
    None."""
    processes = trc.run_processes(state)
    supervisor = supervisor_of(processes, name)
    found = [pid for pid, comm in processes.items() if comm == daemon and parent(pid) == supervisor]
    return found[0] if supervisor and len(found) == 1 else None


def usb_port_answers(state):
    """Whether tetherd answers a request for the system name on the host's end of the run's USB
    port."""
    try:
        fd = os.open(os.path.join(state, "tether", "usb-host"), os.O_RDWR | os.O_NOCTTY)
    except OSError:
        return False
    try:
        host = tether_harness.HostLink(fd)
        return host.request("PGST", tether_harness.u32(264), timeout=2)[0] == b"PSTC"
    except (OSError, TimeoutError, AssertionError, struct.error):
        return False
    finally:
        os.close(fd)


class KilledAlone(unittest.TestCase):
    # name, the process killed (from the run's processes), the supervisor name and the daemon
    # that must run again under it, and how the daemon is held meanwhile: "stopped" (SIGSTOP, and
    # stopped before the kill, so that the SIGTERM its supervisor's death sends it waits) or
    # "stopped, run stopped at once" (the run's stop then finds it left)
    ROWS = [
        ("lumod's supervisor", lambda ps: supervisor_of(ps, "lumod"), "lumod", "lumod"),
        ("lumod's supervisor, lumod stopped", lambda ps: supervisor_of(ps, "lumod"), "lumod", "lumod",
         "stopped"),
        ("knobd's supervisor, knobd stopped, the run stopped at once",
         lambda ps: supervisor_of(ps, "knobd"), "knobd", "knobd", "stopped, run stopped at once"),
        ("the FPGA manager's supervisor", lambda ps: supervisor_of(ps, "fpga-manager"),
         "fpga-manager", "kvx3sim"),
        ("tetherd's supervisor", lambda ps: supervisor_of(ps, "tetherd"), "tetherd", "tetherd"),
        ("knobd's supervisor", lambda ps: supervisor_of(ps, "knobd"), "knobd", "knobd"),
        ("run-on-pty.sh", lambda ps: the(ps, "run-on-pty.sh"), "tetherd", "tetherd"),
        ("socat", lambda ps: the(ps, "socat"), "tetherd", "tetherd"),
        ("portad", lambda ps: the(ps, "portad"), None, None),
    ]

    def case(self, row):
        name, target, supervisor, daemon, held = (row + ("",))[:5]
        run = rdl.Run(BUILD, busy=0)
        try:
            self.assertTrue(run.started(), logs(run.state))
            if daemon:
                before = wait_for(lambda: supervised(run.state, supervisor, daemon), 30, step=0.2)
                self.assertTrue(before, (trc.run_processes(run.state), logs(run.state)))
            victim = target(trc.run_processes(run.state))
            self.assertTrue(victim, trc.run_processes(run.state))
            # The update package goes to the run's own state folder.
            package = ("the update package of the run %s\n" % run.state).encode()
            with open(os.path.join(run.state, "package"), "wb") as f:
                f.write(package)
            upload = subprocess.run(
                ["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "-H", "X-API-KEY: " + run.key,
                 "-F", "file=@" + os.path.join(run.state, "package"),
                 "http://127.0.0.1:%d/v2/upload" % run.port], capture_output=True, text=True, timeout=30)
            uploaded = run.read(os.path.join("upload", "upload.pkg"))

            if supervisor == "tetherd":
                answers = wait_for(lambda: usb_port_answers(run.state), 30, step=0.2)
                self.assertTrue(answers, logs(run.state, "tetherd.out"))
            if held:
                self.assertTrue(trc.stop_process(before), trc.run_processes(run.state))
            os.kill(victim, signal.SIGKILL)
            if held == "stopped, run stopped at once":
                pass
            elif daemon is None:
                # No supervisor to start it again: the run ends, non-zero, saying what ended.
                status = run.shell.wait(60)
                self.assertNotEqual(status, 0, logs(run.state))
                self.assertIn("portad (pid %d) ended" % victim, logs(run.state))
            else:
                # The daemon it guarded ends, and runs again under a supervisor of its own;
                # the run says what it started again.
                gone = wait_for(lambda: not trc.run_processes(run.state).get(before), 30, step=0.1)
                self.assertTrue(gone, ("%s %d runs on unguarded" % (daemon, before),
                                       logs(run.state, supervisor + ".out")))
                again = wait_for(lambda: supervised(run.state, supervisor, daemon), 45, step=0.2)
                self.assertTrue(again, (trc.run_processes(run.state),
                                        logs(run.state, supervisor + ".out")))
                if supervisor == "tetherd":
                    alive = wait_for(lambda: usb_port_answers(run.state), 30, step=0.2)
                    self.assertTrue(alive, (trc.run_processes(run.state), logs(run.state, "tetherd.out")))
                self.assertIn("pid %d) ended" % victim, logs(run.state, supervisor + ".out"))
            # Stopped, it leaves nothing within 25 s.
            stopped = time.monotonic()
            run.stop(25)
            left = wait_for(lambda: not trc.run_processes(run.state),
                            max(0.1, 25 - (time.monotonic() - stopped)), step=0.2)
            self.assertTrue(left, (trc.run_processes(run.state), logs(run.state)))
            if held:
                # The stopped daemon was ended by the run, which said so.
                self.assertRegex(logs(run.state), r"ending what (it left|outlived the stop):.* %d %s"
                                 % (before, daemon))
            self.assertEqual(upload.stdout, "200", upload)
            self.assertEqual(uploaded, package)
        finally:
            for pid in trc.run_processes(run.state):
                os.kill(pid, signal.SIGKILL)
            run.close()

    def test_each_process_killed_alone_is_guarded_again_or_ends_the_run_and_the_stop_leaves_none(self):
        in_parallel(self, self.ROWS, self.case)


def started_at(pid):
    """The start time of a process (field 22 of its stat), in clock ticks after boot."""
    with open("/proc/%d/stat" % pid) as f:
        stat = f.read()
    return int(stat[stat.rindex(")") + 2:].split()[19])


def the(processes, comm):
    found = [pid for pid, name in processes.items() if name == comm]
    return found[0] if len(found) == 1 else None


class RunRecord(unittest.TestCase):
    """run.pid beside a dead run's leftover that holds the state folder's lock: a record that
    names no live process with its start time does not refuse the start, which ends the leftover
    and goes on to its set-up (a tree whose set-up leaves a mark only)."""

    @staticmethod
    def gone_pid():
        pid = 4000001
        while os.path.exists("/proc/%d" % pid):
            pid += 1
        return pid

    def test_a_record_that_names_no_live_run_refuses_no_start(self):
        mine = started_at(os.getpid())
        rows = [("empty", ""), ("a word", "junk\n"), ("words", "not a record\n"), ("a gone pid alone", "%d\n" % self.gone_pid()),
                ("a live stranger's pid alone", "%d\n" % os.getpid()),
                ("a live stranger's pid with another start time", "%d %d\n" % (os.getpid(), mine + 1)),
                ("a pid and junk", "%d junk\n" % os.getpid())]
        tree = self.enterContext(tempfile.TemporaryDirectory(prefix="run-tree-"))
        os.mkdir(os.path.join(tree, "scripts"))
        shutil.copy(rdl.RUN, os.path.join(tree, "scripts", "run.sh"))
        with open(os.path.join(tree, "scripts", "setup.sh"), "w") as f:
            f.write('#!/bin/sh\ntouch "$RUN_STATE_DIR/set-up ran"\nexit 1\n')
        os.chmod(os.path.join(tree, "scripts", "setup.sh"), 0o755)
        for name, record in rows:
            with self.subTest(name):
                state = self.enterContext(tempfile.TemporaryDirectory(prefix="run-record-"))
                with open(os.path.join(state, "run.pid"), "w") as f:
                    f.write(record)
                with open(os.path.join(state, "run.lock"), "w") as lock:
                    fcntl.flock(lock, fcntl.LOCK_EX)
                    leftover = subprocess.Popen(["sleep", "300"], pass_fds=(lock.fileno(),),
                                                env=dict(os.environ, ORVU_RUN_STATE=state))
                self.addCleanup(leftover.wait)
                self.addCleanup(leftover.kill)
                env = dict(os.environ, RUN_STATE_DIR=state)
                env.pop("RUN_BUILD_DIR", None)
                second = subprocess.run([os.path.join(tree, "scripts", "run.sh")], env=env,
                                        capture_output=True, text=True, timeout=60)
                self.assertNotIn("in use by another run", second.stderr)
                self.assertIn("ending what it left: %d sleep" % leftover.pid, second.stderr)
                self.assertTrue(os.path.exists(os.path.join(state, "set-up ran")), second.stderr)
                self.assertIsNotNone(leftover.poll(), second.stderr)


if __name__ == "__main__":
    unittest.main()
