"""tetherd against the real web server daemon: parameter writes over the USB port reach portad
with the daemon key and read back through its REST API."""

import json
import os
import struct
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "src", "server", "rest", "test"))
import portad_harness  # noqa: E402
import tether_harness as h  # noqa: E402


class AgainstPortad(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.portad = portad_harness.Portad().start()
        cls.t = h.Tetherd(rest_port=cls.portad.port, key=portad_harness.KEY)

    @classmethod
    def tearDownClass(cls):
        cls.t.close()
        cls.portad.stop()
        if cls.portad.tmp is not None:
            cls.portad.tmp.cleanup()

    def get(self, path):
        r = self.portad.request("GET", path, daemon=True)
        self.assertEqual(r.status, 200, r)
        return r.json()

    def test_text_parameters_round_trip(self):
        for pid, path, key, value in [
            (264, "/v2/system/config", "hostName", b"studio-x"),
            (258, "/v2/net/device/0/stagedParams", "address", b"10.0.0.5"),
            (260, "/v2/net/device/0/stagedParams", "gateway", b"10.0.0.1"),
        ]:
            with self.subTest(pid=pid):
                self.assertEqual(self.t.request("PSST", h.u32(pid) + value),
                                 (b"PSTC", h.u32(pid, 0) + value + b"\0"))
                self.assertEqual(self.get(path).get(key), value.decode())
                self.assertEqual(self.t.request("PGST", h.u32(pid)),
                                 (b"PSTC", h.u32(pid, 0) + value + b"\0"))

    def test_integer_parameters_round_trip(self):
        self.assertEqual(self.t.request("PSID", h.u32(257, 1)), (b"PIDC", h.u32(257, 0, 0, 1)))
        self.assertEqual(self.get("/v2/net/device/0/config").get("ipConfig"), "DHCP")
        self.assertEqual(self.t.request("PSID", h.u32(269, 0)), (b"PIDC", h.u32(269, 0, 0, 0)))
        self.assertIs(self.get("/v2/system/config").get("ssdpEnable"), False)
        self.assertEqual(self.t.request("PSID", h.u32(269, 1)), (b"PIDC", h.u32(269, 0, 0, 1)))

    def test_a_refused_write_is_answered_as_failed_and_the_daemon_stays_up(self):
        # portad refuses a system name longer than its longest text field with 400: the host
        # gets the failed answer of each request kind, nothing is stored, and the link goes on.
        self.assertEqual(self.t.request("PSST", h.u32(264) + b"kept-name"),
                         (b"PSTC", h.u32(264, 0) + b"kept-name\0"))
        long_name = b"n" * 5000
        for kind, payload, answer in [
            ("PSST", h.u32(264) + long_name, (b"PSTC", h.u32(264, 2) + b"\0")),
            ("PSID", h.u32(264) + long_name, (b"PIDC", h.u32(264, 2, 0, 0xDEADBEEF))),
            ("PSNM", b"SystemName\0" + long_name, (b"PIDC", h.u32(264, 2, 0, 0xDEADBEEF))),
        ]:
            with self.subTest(kind=kind):
                self.assertEqual(self.t.request(kind, payload, timeout=10), answer)
                self.assertIsNone(self.t.proc.poll(), self.t.stderr_text())
                self.assertEqual(self.get("/v2/system/config").get("hostName"), "kept-name")
        self.assertIn("put error: response code = 400", self.t.stderr_text())
        self.assertEqual(self.t.request("PGST", h.u32(264)),
                         (b"PSTC", h.u32(264, 0) + b"kept-name\0"))


RUN_ON_PTY = os.path.join(HERE, "..", "run-on-pty.sh")


def wait_for(cond, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if cond():
            return True
        time.sleep(0.05)
    return cond()


class PortadOutage(unittest.TestCase):
    """tetherd as the run command starts it (on a pseudo-terminal pair, under its supervision):
    a failed request ends it, and it is started again, so that the host's requests are answered
    again once portad is back, on the same host end."""

    def setUp(self):
        self.portad = self.enterContext(portad_harness.Portad())
        self.state = self.enterContext(tempfile.TemporaryDirectory(prefix="tetherd-outage-"))
        build = os.path.dirname(os.path.dirname(os.path.abspath(h.TETHERD)))
        env = dict(os.environ)
        env.update({
            "ORVU_REST_PORT": str(self.portad.port),
            "ORVU_DAEMON_KEY_FILE": os.path.join(self.portad.state, "mnt", "daemonKey"),
            "ORVU_REST_CONNECT_TIMEOUT_MS": "1000",
            "ORVU_REST_TIMEOUT_MS": "1500",
        })
        self.out_path = os.path.join(self.state, "run.out")
        with open(self.out_path, "wb") as out:
            self.runner = subprocess.Popen([RUN_ON_PTY, build, self.state], env=env,
                                           stdin=subprocess.DEVNULL, stdout=out, stderr=out)
        self.addCleanup(self.stop_runner)
        host_end = os.path.join(self.state, "usb-host")
        deadline = time.monotonic() + 20
        while not os.path.exists(host_end) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.host = h.HostLink(os.open(host_end, os.O_RDWR | os.O_NOCTTY))
        self.addCleanup(os.close, self.host.master)

    def stop_runner(self):
        self.runner.terminate()
        try:
            self.runner.wait(20)
        except subprocess.TimeoutExpired:
            self.runner.kill()
            self.runner.wait()

    def output(self):
        with open(self.out_path, "rb") as f:
            return f.read().decode(errors="replace")

    def poll_host_name(self, expected, timeout, every=2.0):
        """Asks for the system name every few seconds, as a polling host does, until the
        answer holds the expected name; answers the seconds that took, or None."""
        start = time.monotonic()
        want = (b"PSTC", h.u32(264, 0) + expected + b"\0")
        while time.monotonic() - start < timeout:
            self.host.send(h.packet("PGST", h.u32(264)))
            end = time.monotonic() + every
            while time.monotonic() < end:
                try:
                    answer = self.host.read_packet(max(0.1, end - time.monotonic()))
                except (TimeoutError, AssertionError, struct.error):
                    self.host.buf = b""
                    break
                if answer == want:
                    took = time.monotonic() - start
                    self.host.read(1 << 20, 0.5)  # answers to the requests that queued up
                    self.host.buf = b""
                    return took
        return None

    def test_requests_are_answered_again_after_portad_comes_back(self):
        self.assertEqual(self.host.request("PSST", h.u32(264) + b"usb-outage", timeout=10),
                         (b"PSTC", h.u32(264, 0) + b"usb-outage\0"))
        self.portad.stop()
        # The host goes on polling while portad is away for 10 s: nothing is answered.
        self.assertIsNone(self.poll_host_name(b"usb-outage", 10), self.output())
        self.portad.start()  # on its port, which the harness held meanwhile
        took = self.poll_host_name(b"usb-outage", 60)
        self.assertIsNotNone(took, self.output())
        # The supervisor's pause is at most 5 s; the first poll after it is answered.
        self.assertLess(took, 30, self.output())
        self.assertGreaterEqual(self.output().count("supervise: tetherd started"), 2)
        self.assertIsNone(self.runner.poll())


if __name__ == "__main__":
    unittest.main()
