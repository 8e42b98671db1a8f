"""knobd against the real web server daemon: what the keys do shows in portad's resources, and
what portad holds shows on the LED. Uses portad's own test launcher."""

import os
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "src", "server", "rest", "test"))
import knob_harness as h  # noqa: E402
import portad_harness as ph  # noqa: E402
from knob_harness import key, wait_for, collapse, KEY_POWER, KEY_BYPASS, KEY_RESET  # noqa: E402

# The run command's supervision, which starts a daemon again when it ends.
SUPERVISE = os.path.join(HERE, "..", "..", "scripts", "supervise.sh")

GREEN = ("0", "255", "0")
RED = ("255", "0", "0")
MAGENTA = ("255", "0", "255")
DARK = ("0", "0", "0")
BLUE = ("0", "0", "255")


class WithPortad(unittest.TestCase):
    def setUp(self):
        self.portad = self.enterContext(ph.Portad())
        self.panel = h.Panel(self.portad.port, key=ph.KEY).start()
        self.addCleanup(self.panel.close)

    def get(self, path):
        r = self.portad.request("GET", path, daemon=True)
        self.assertEqual(r.status, 200, path)
        return r.json()

    def put(self, path, body, daemon=False):
        r = self.portad.request("PUT", path, body, daemon=daemon)
        self.assertEqual(r.status, 200, (path, r.body))

    def report_die_temp(self, state, value):
        # What the processing daemon reports; status writes take the daemon key.
        self.put("/v2/status", {"deviceDieTemp": {"state": state, "valueInt": value}}, daemon=True)

    def watch(self, path, field, until, timeout):
        """Polls a field until until(values) holds; returns the values seen, repeats folded."""
        seen = []
        end = time.time() + timeout * h.TIME_SCALE
        while time.time() < end:
            seen = collapse(seen + [self.get(path).get(field)])
            if until(seen):
                break
            time.sleep(0.05)
        return seen

    def test_led_follows_the_state_in_portad(self):
        self.assertTrue(wait_for(lambda: self.get("/v2/status").get("systemBoardRevision") == "5", 5))
        # No die temperature reported yet: that is an alarm.
        self.assertTrue(wait_for(lambda: self.panel.led() == RED, 3), self.panel.led())
        self.report_die_temp("StatusStateGood", 60)
        self.assertTrue(wait_for(lambda: self.panel.led() == GREEN, 3), self.panel.led())
        self.put("/v2/routing", {"pipelineBypassUser": True})
        self.assertTrue(wait_for(lambda: self.panel.led() == MAGENTA, 3), self.panel.led())
        self.put("/v2/system/config", {"identify": True})
        self.assertTrue(wait_for(lambda: self.panel.led() == DARK, 3), self.panel.led())
        self.assertTrue(wait_for(lambda: self.panel.led() == BLUE, 3), self.panel.led())

    def test_keys_show_in_portads_resources(self):
        self.panel.open_keys_when(lambda: self.get("/v2/status").get("systemBoardRevision") == "5")
        self.panel.send(key(KEY_BYPASS, 1))
        self.assertTrue(wait_for(lambda: self.get("/v2/routing").get("pipelineBypassButton") is True, 3))
        self.panel.send(key(KEY_BYPASS, 0))
        self.assertTrue(wait_for(lambda: self.get("/v2/routing").get("pipelineBypassButton") is False, 3))

        self.panel.send(key(KEY_POWER, 1))
        seen = self.watch("/v2/status", "shutdownTime", lambda s: s[-1] == 0, 5)
        self.assertEqual(seen[-3:], [2, 1, 0])
        self.assertTrue(wait_for(lambda: self.panel.read(h.GPIO + "/gpio350/direction") == "out", 3))

    def test_holding_the_reset_key_factory_resets_portad(self):
        default_name = self.get("/v2/system/config")["hostName"]
        self.put("/v2/system/config", {"hostName": "panel-test"})
        self.panel.open_keys_when(lambda: self.get("/v2/status").get("systemBoardRevision") == "5")
        self.panel.send(key(KEY_RESET, 1))
        seen = self.watch("/v2/status", "resetTime", lambda s: s[-1] == 0, 6)
        self.assertEqual(seen[-4:], [3, 2, 1, 0])
        self.assertTrue(wait_for(lambda: self.get("/v2/system/config")["hostName"] == default_name, 4))
        self.panel.send(key(KEY_RESET, 0))
        self.assertTrue(wait_for(lambda: self.get("/v2/status").get("resetTime") == -1, 3))
        self.assertIsNone(self.panel.proc.poll())


class PortadOutage(unittest.TestCase):
    """knobd under the run command's supervision while portad is away for 10 s: it ends, the LED
    goes dark, and once portad is back the keys and the LED work again by themselves."""

    def setUp(self):
        self.portad = self.enterContext(ph.Portad())
        self.panel = h.Panel(self.portad.port, key=ph.KEY)
        self.addCleanup(self.panel.close)
        self.panel.stderr_path = self.panel.path("stderr.txt")
        with open(self.panel.stderr_path, "wb") as err:
            self.panel.proc = subprocess.Popen(
                [SUPERVISE, "knobd", h.KNOBD, "-m", "11"], env=self.panel.env,
                stdin=subprocess.DEVNULL, stdout=err, stderr=err, cwd=self.panel.root)

    def get(self, path):
        try:
            r = self.portad.request("GET", path, daemon=True)
        except OSError:
            return {}
        return r.json() if r.status == 200 else {}

    def report_good_die_temp(self):
        r = self.portad.request("PUT", "/v2/status",
                                {"deviceDieTemp": {"state": "StatusStateGood", "valueInt": 50}},
                                daemon=True)
        self.assertEqual(r.status, 200)

    def open_keys(self, timeout):
        """Opens the key device once a running knobd reads it (no reader: ENXIO)."""
        def attempt():
            try:
                return os.open(self.panel.path(h.EVENT_DEVICE), os.O_WRONLY | os.O_NONBLOCK)
            except OSError:
                return None
        fd = wait_for(attempt, timeout, step=0.1)
        self.assertIsNotNone(fd, self.panel.stderr())
        self.panel.fifo = fd

    def bypass_key_reaches_portad(self, timeout):
        self.panel.send(key(KEY_BYPASS, 1))
        pressed = wait_for(lambda: self.get("/v2/routing").get("pipelineBypassButton") is True, timeout)
        self.panel.send(key(KEY_BYPASS, 0))
        released = wait_for(lambda: self.get("/v2/routing").get("pipelineBypassButton") is False, timeout)
        return pressed and released

    def test_keys_and_led_work_again_after_portad_comes_back(self):
        self.report_good_die_temp()
        self.assertTrue(wait_for(lambda: self.panel.led() == GREEN, 5), self.panel.stderr())
        self.open_keys(5)
        self.assertTrue(self.bypass_key_reaches_portad(3))
        os.close(self.panel.fifo)
        self.panel.fifo = None

        self.portad.stop()
        down = time.monotonic()
        # knobd's next request fails: it ends with status 1 and its LED goes dark.
        self.assertTrue(wait_for(lambda: "ended with status 1" in self.panel.stderr(), 5),
                        self.panel.stderr())
        self.assertTrue(wait_for(lambda: self.panel.led() == DARK, 2), self.panel.led())
        time.sleep(max(0.0, 10 - (time.monotonic() - down)))
        self.assertEqual(self.panel.led(), DARK)

        self.portad.start()  # on its port, which the harness held meanwhile
        back = time.monotonic()
        self.open_keys(10)
        self.assertTrue(self.bypass_key_reaches_portad(3), self.panel.stderr())
        answered = time.monotonic() - back
        # Restarted after the supervisor's pause (at most 5 s) and then at once.
        self.assertLess(answered, 10 * h.TIME_SCALE)
        self.report_good_die_temp()
        self.assertTrue(wait_for(lambda: self.panel.led() == GREEN, 3), self.panel.led())
        self.assertIsNone(self.panel.proc.poll())
        self.assertGreaterEqual(self.panel.stderr().count("supervise: knobd started"), 2)


if __name__ == "__main__":
    unittest.main()
