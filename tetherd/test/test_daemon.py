"""tetherd as a process: pid file, stop signal, detaching, start-up failures, the USB role
watch and a host end that goes away."""

import os
import signal
import subprocess
import sys
import time
import tty
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tether_harness as h  # noqa: E402


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def wait_for(cond, timeout):
    end = time.time() + timeout
    while time.time() < end:
        if cond():
            return True
        time.sleep(0.05)
    return False


class Lifecycle(unittest.TestCase):
    def test_foreground_run_keeps_the_pid_file_until_sigterm_then_exits_0(self):
        t = h.Tetherd()
        try:
            with open(t.pid_file) as f:
                self.assertEqual(f.read(), "%d\n" % t.proc.pid)
            self.assertEqual(t.stop(signal.SIGTERM), 0)
            self.assertFalse(os.path.exists(t.pid_file))
            self.assertIn("USB Config Manager:  Received SIGNAL 15, shutting down (PID:%d)\n"
                          % t.proc.pid, t.stderr_text())
        finally:
            t.close()

    def test_stop_signals_during_the_exit_print_whole_lines(self):
        # Signals that arrive while the process ends, after its static objects are gone, still
        # print the name prefix. The end is short: a stream of signals meets it in about one
        # stop of six, so the case runs a few dozen stops. On a loaded machine a stop may end
        # before a second signal is sent: only the stops together must have met some.
        stops_with_more = 0
        for _ in range(25):
            t = h.Tetherd()
            try:
                pid = t.proc.pid
                t.proc.send_signal(signal.SIGINT)
                while t.proc.poll() is None:
                    try:
                        os.kill(pid, signal.SIGINT)
                    except ProcessLookupError:
                        break
                self.assertEqual(t.proc.wait(10), 0)
                lines = [l for l in t.stderr_text().splitlines() if "Received SIGNAL" in l]
                self.assertGreater(len(lines), 0)
                stops_with_more += len(lines) > 1
                for line in lines:
                    self.assertEqual(line, "USB Config Manager:  Received SIGNAL 2, shutting down"
                                           " (PID:%d)" % pid)
            finally:
                t.close()
        self.assertGreater(stops_with_more, 0)

    def test_without_arguments_it_detaches_and_writes_to_the_console(self):
        t = h.Tetherd(start=False)
        open(os.path.join(t.dir, "console"), "wb").close()  # stands for the console device
        try:
            t.stderr = open(t.stderr_path, "wb")
            t.proc = subprocess.Popen([h.TETHERD], env=t.env, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL, stderr=t.stderr, cwd=t.dir)
            self.assertEqual(t.proc.wait(5), 0)
            def pid_written():
                try:
                    with open(t.pid_file) as f:
                        return f.read().endswith("\n")
                except FileNotFoundError:
                    return False
            self.assertTrue(wait_for(pid_written, 5))
            with open(t.pid_file) as f:
                pid = int(f.read())
            self.assertNotEqual(pid, t.proc.pid)
            # The detached daemon serves the port; its messages go to the console file.
            self.assertEqual(t.request("HWDY", h.u32(1), timeout=5), (b"HIYA", h.u32(1)))
            os.kill(pid, signal.SIGTERM)
            self.assertTrue(wait_for(lambda: not os.path.exists(t.pid_file), 5))
            with open(os.path.join(t.dir, "console"), "rb") as f:
                self.assertIn(b"Received SIGNAL 15", f.read())
        finally:
            t.close()

    def test_without_the_register_map_start_up_ends_with_255(self):
        t = h.Tetherd(start=False, extra_env={"TETHERD_MEM": "/nonexistent/mem"})
        try:
            with self.assertRaises(RuntimeError):
                t.start()
            self.assertEqual(t.proc.wait(5), 255)
            self.assertIn("USB Config Manager: cannot initialize. Exiting\n", t.stderr_text())
            self.assertFalse(os.path.exists(t.pid_file))
        finally:
            t.close()

    def test_without_a_key_file_start_up_ends_with_1(self):
        t = h.Tetherd(start=False, key=None)
        try:
            with self.assertRaises(RuntimeError):
                t.start()
            self.assertEqual(t.proc.wait(5), 1)
            self.assertIn("daemon key file", t.stderr_text())
        finally:
            t.close()


class Link(unittest.TestCase):
    def test_host_role_closes_the_port_and_device_role_reopens_it(self):
        t = h.Tetherd()
        try:
            t.set_device_role(False)
            time.sleep(0.5)
            t.send(h.packet("YUHU"))
            self.assertTrue(t.no_answer(1.0))
            t.read(1 << 20, 0.1)
            t.set_device_role(True)
            self.assertTrue(wait_for(lambda: "loop(): Connection re-established." in t.stderr_text(), 5))
            t.read(1 << 20, 0.3)
            self.assertEqual(t.request("YUHU"), (b"2U2!", b""))
        finally:
            t.close()

    def test_a_closed_host_end_does_not_spin_and_a_new_one_is_taken_up(self):
        t = h.Tetherd()
        try:
            # Point the port away first: a freed pseudo-terminal number is soon handed to
            # another test, whose terminal this daemon must not pick up.
            os.unlink(t.port_link)
            os.symlink(os.path.join(t.dir, "gone"), t.port_link)
            os.close(t.master)
            os.close(t.slave)
            time.sleep(0.5)
            before = cpu_seconds(t.proc.pid)
            time.sleep(2.0)
            self.assertLess(cpu_seconds(t.proc.pid) - before, 0.5)
            self.assertIsNone(t.proc.poll())
            # A new host end behind the same port path.
            t.master, t.slave = os.openpty()
            tty.setraw(t.slave)
            os.unlink(t.port_link)
            os.symlink(os.ttyname(t.slave), t.port_link)
            t.wait_ready()
            self.assertEqual(t.request("HURU"), (b"IAMA", b"Test Unit 4K\0"))
        finally:
            t.close()


if __name__ == "__main__":
    unittest.main()
