"""knobd as a process on a simulated front panel against a fake REST server: start-up, scripted
key sequences and the REST writes they cause, LED colours, fan steps, REST failures and the
command line."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import knob_harness as h  # noqa: E402
from knob_harness import key, wait_for, collapse, KEY_POWER, KEY_BYPASS, KEY_RESET  # noqa: E402


class PanelTest(unittest.TestCase):
    def setUp(self):
        self.rest = h.FakeRest()
        self.panels = []

    def tearDown(self):
        for p in self.panels:
            p.close()
        self.rest.close()

    def panel(self, **kw):
        p = h.Panel(self.rest.port, **kw)
        self.panels.append(p)
        return p

    def running_panel(self, **kw):
        p = self.panel(**kw).start()
        p.open_keys(self.rest)
        return p


class StartUp(PanelTest):
    def test_board_revision_is_the_first_request_then_fan_and_green_led(self):
        p = self.panel().start()
        self.assertTrue(wait_for(lambda: p.led() == ("0", "255", "0"), 5), p.led())
        first = self.rest.all()[0]
        self.assertEqual(first[:2], ("PUT", "/v2/status"))
        self.assertEqual(first[3], {"systemBoardRevision": "5"})
        self.assertEqual(p.fan(), "170")
        self.assertEqual(p.read(h.GPIO + "/gpio386/direction"), "in")
        for method, path, headers, _ in self.rest.all():
            self.assertEqual(headers.get("X-API-KEY"), h.KEY, (method, path))
        self.assertIn("knobd starting", p.log())
        self.assertIn("Setting initial fan speed to 170", p.log())
        self.assertIn("Board Revision = 5", p.log())
        # The key never reaches a log or the console.
        self.assertNotIn(h.KEY, p.log() + p.stderr() + p.stdout())

    def test_board_revision_from_the_pins(self):
        cases = [
            (("1\n", "0\n", "1\n"), "5"),
            (("0\n", "0\n", "0\n"), "0"),
            (("1\n", "1\n", "1\n"), "7"),
            (("1\n", "1\n", None), "N/A"),   # a pin that is missing
            (("10\n", "1\n", "1\n"), "N/A"),  # a value that is not one digit and a line end
        ]
        for pins, expected in cases:
            with self.subTest(pins=pins):
                p = self.panel(revision=pins).start()
                self.assertTrue(wait_for(lambda: self.rest.puts("/v2/status", "systemBoardRevision"), 5))
                self.assertEqual(self.rest.puts("/v2/status", "systemBoardRevision"), [expected])
                p.close()
                self.rest.requests.clear()

    def test_without_the_key_device_the_revision_is_still_reported_and_keys_are_not_polled(self):
        p = self.panel(event_device=False).start()
        self.assertTrue(wait_for(lambda: "Button Presses will not be detected" in p.log(), 5))
        self.assertIn("ERROR: Opening %s failed." % p.path(h.EVENT_DEVICE), p.log())
        time.sleep(0.6)
        self.assertEqual(self.rest.puts("/v2/status"), [{"systemBoardRevision": "5"}])
        self.assertIsNone(p.proc.poll())


class PowerKey(PanelTest):
    def test_long_press_counts_down_and_shuts_down(self):
        p = self.running_panel()
        p.send(key(KEY_POWER, 1))
        self.assertTrue(wait_for(lambda: 0 in self.rest.puts("/v2/status", "shutdownTime"), 5))
        self.assertEqual(self.rest.puts("/v2/status", "shutdownTime"),
                         [-1, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 0])
        self.assertTrue(wait_for(lambda: p.read(h.GPIO + "/gpio350/direction") == "out", 3))
        self.assertEqual(p.read(h.GPIO + "/export"), "350")
        self.assertIn("Shutting down the system", p.log())
        # Releasing afterwards reports nothing more.
        p.send(key(KEY_POWER, 0))
        time.sleep(0.6)
        self.assertEqual(self.rest.puts("/v2/status", "shutdownTime")[-1], 0)

    def test_short_press_goes_back_to_idle_without_shutting_down(self):
        p = self.running_panel()
        p.send(key(KEY_POWER, 1))
        self.assertTrue(wait_for(lambda: self.rest.puts("/v2/status", "shutdownTime").count(2) >= 2, 5))
        p.send(key(KEY_POWER, 0))
        self.assertTrue(wait_for(lambda: self.rest.puts("/v2/status", "shutdownTime")[-1] == -1, 3))
        time.sleep(1.5)
        times = self.rest.puts("/v2/status", "shutdownTime")
        self.assertEqual(collapse(times), [-1, 2, -1])
        self.assertNotIn(0, times)
        self.assertEqual(p.read(h.GPIO + "/gpio350/direction"), "")

    def test_press_repeat_and_release_between_two_ticks_is_no_hold(self):
        p = self.running_panel()
        p.send(key(KEY_POWER, 1), key(KEY_POWER, 2), key(KEY_POWER, 2), key(KEY_POWER, 0),
               key(KEY_RESET, 1), key(KEY_RESET, 0))
        time.sleep(1.5)
        self.assertEqual(self.rest.puts("/v2/status", "shutdownTime"), [-1])
        self.assertEqual(set(self.rest.puts("/v2/status", "resetTime")), {-1})


class ResetKey(PanelTest):
    def test_hold_counts_three_seconds_then_requests_the_factory_reset(self):
        p = self.running_panel()
        p.send(key(KEY_RESET, 1))
        # A bypass press and release during the countdown acts and leaves the countdown going.
        self.assertTrue(wait_for(lambda: 3 in self.rest.puts("/v2/status", "resetTime"), 3))
        p.send(key(KEY_BYPASS, 1))
        p.send(key(KEY_BYPASS, 0))
        self.assertTrue(wait_for(lambda: self.rest.puts("/v2/system/config"), 6))
        self.assertEqual(self.rest.puts("/v2/system/config"), [{"factoryReset": True}])
        # The count follows the clock: a tick that a loaded machine delays may skip a second.
        counts = collapse(self.rest.puts("/v2/status", "resetTime"))
        self.assertEqual(counts[:2], [-1, 3], counts)
        self.assertEqual(counts[-1], 0, counts)
        self.assertEqual(counts[1:], sorted(set(counts[1:]), reverse=True), counts)
        self.assertEqual(self.rest.puts("/v2/routing"),
                         [{"pipelineBypassButton": True}, {"pipelineBypassButton": False}])
        self.assertIn("Doing factory reset", p.log())
        p.send(key(KEY_RESET, 0))
        self.assertTrue(wait_for(lambda: self.rest.puts("/v2/status", "resetTime")[-1] == -1, 2))

    def test_release_before_zero_writes_idle_and_requests_nothing(self):
        p = self.running_panel()
        p.send(key(KEY_RESET, 1))
        self.assertTrue(wait_for(lambda: 2 in self.rest.puts("/v2/status", "resetTime"), 3))
        p.send(key(KEY_RESET, 0))
        self.assertTrue(wait_for(lambda: self.rest.puts("/v2/status", "resetTime")[-1] == -1, 2))
        time.sleep(2.5)
        self.assertEqual(collapse(self.rest.puts("/v2/status", "resetTime")), [-1, 3, 2, -1])
        self.assertEqual(self.rest.puts("/v2/system/config"), [])
        self.assertIn("Factory reset released", p.log())

    def test_power_held_through_a_reset_countdown_both_finish(self):
        p = self.running_panel()
        p.send(key(KEY_RESET, 1))
        self.assertTrue(wait_for(lambda: 3 in self.rest.puts("/v2/status", "resetTime"), 3))
        p.send(key(KEY_POWER, 1))
        self.assertTrue(wait_for(lambda: self.rest.puts("/v2/system/config"), 6))
        self.assertTrue(wait_for(lambda: p.read(h.GPIO + "/gpio350/direction") == "out", 4))
        self.assertEqual(self.rest.puts("/v2/status", "shutdownTime"), [-1, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 0])


class BypassKey(PanelTest):
    def test_press_repeat_release(self):
        p = self.running_panel()
        p.send(key(KEY_BYPASS, 1))
        p.send(key(KEY_BYPASS, 2))
        time.sleep(0.5)
        p.send(key(KEY_BYPASS, 0))
        self.assertTrue(wait_for(lambda: len(self.rest.puts("/v2/routing")) >= 3, 3))
        self.assertEqual(self.rest.puts("/v2/routing", "pipelineBypassButton"), [True, True, False])
        self.assertEqual(self.rest.puts("/v2/routing"), [{"pipelineBypassButton": v} for v in (True, True, False)])


ON, OFF = "255", "0"


class Led(PanelTest):
    def wait_steady(self, p, colour):
        return wait_for(lambda: p.led() == colour, 3)

    def wait_blinking(self, p, colour):
        """True once the LED has gone on, off and on again in the colour."""
        seen = []
        end = time.time() + 4 * h.TIME_SCALE
        while time.time() < end and len(seen) < 3:
            now = p.led()
            if now in (colour, (OFF, OFF, OFF)) and (seen or now == colour) and (not seen or seen[-1] != now):
                seen.append(now)
            time.sleep(0.05)
        return seen == [colour, (OFF, OFF, OFF), colour]

    def read_since(self, mark, paths, reads=2):
        """Whether knobd has read each path `reads` times (as often as it reads one in a pass)
        since request `mark`: every value it keeps of them was read after the change. A pass
        that began before the change may mix old and new values, and the LED shows that
        mixture until the next pass."""
        def done():
            got = [r[1].split("?")[0] for r in self.rest.all()[mark:] if r[0] == "GET"]
            return all(got.count(path) >= reads for path in paths)
        return wait_for(done, 5)

    def test_colour_for_each_system_state(self):
        cases = [
            ("normal", {}, {}, {}, dict(h.GOOD_STATUS), "steady", (OFF, ON, OFF)),
            ("identify", {}, {}, {"identify": True}, dict(h.GOOD_STATUS), "blink", (OFF, OFF, ON)),
            ("alarm", {}, {}, {}, {"deviceDieTemp": {"state": "StatusStateMaybe", "valueInt": 97}},
             "steady", (ON, OFF, OFF)),
            ("alarm and identify", {}, {}, {"identify": True}, {}, "blink", (ON, OFF, OFF)),
            ("safe boot with alarm", {}, {"safeboot": True}, {}, {}, "steady", (ON, ON, OFF)),
            ("safe boot, alarm, identify", {}, {"safeboot": True}, {"identify": True}, {}, "blink",
             (OFF, OFF, ON)),
            ("bypass by user", {"pipelineBypassUser": True}, {}, {}, dict(h.GOOD_STATUS), "steady",
             (ON, OFF, ON)),
            ("bypass by button", {"pipelineBypassButton": True}, {}, {}, dict(h.GOOD_STATUS),
             "steady", (ON, OFF, ON)),
            ("back to normal", {}, {}, {}, dict(h.GOOD_STATUS), "steady", (OFF, ON, OFF)),
        ]
        p = self.panel().start()
        for name, routing, sysstatus, sysconfig, status, kind, colour in cases:
            with self.subTest(name):
                mark = len(self.rest.all())
                self.rest.set("/v2/routing", routing)
                self.rest.set("/v2/system/status", sysstatus)
                self.rest.set("/v2/system/config", sysconfig)
                self.rest.set("/v2/status", status)
                self.assertTrue(self.read_since(mark, ["/v2/routing", "/v2/system/status",
                                                       "/v2/system/config", "/v2/status"]),
                                (p.proc.poll(), p.stderr()[-2000:]))
                if kind == "steady":
                    self.assertTrue(self.wait_steady(p, colour), p.led())
                    time.sleep(0.6)
                    self.assertEqual(p.led(), colour)
                else:
                    self.assertTrue(self.wait_blinking(p, colour), p.led())


class Fan(PanelTest):
    def test_fan_follows_the_die_temperature_one_step_per_second(self):
        p = self.panel().start()
        self.assertTrue(wait_for(lambda: p.fan() == "170", 3))
        self.rest.set("/v2/status", {"deviceDieTemp": {"state": "StatusStateGood", "valueInt": 86}})
        # From 170 at 86 degrees: 130, then 70 a second later.
        self.assertTrue(wait_for(lambda: p.fan() == "130", 3), p.fan())
        self.assertTrue(wait_for(lambda: p.fan() == "70", 3), p.fan())
        self.rest.set("/v2/status", {"deviceDieTemp": {"state": "StatusStateGood", "valueInt": 70}})
        self.assertTrue(wait_for(lambda: p.fan() == "170", 4), p.fan())
        self.assertIn("Changing fan speed to 130 from 170 at temp 86 C", p.log())
        self.assertIn("Changing fan speed to 170 from 130 at temp 70 C", p.log())


class RestFailures(PanelTest):
    def test_unreachable_server_ends_the_daemon_with_1(self):
        p = h.Panel(1)  # nothing listens on port 1
        self.panels.append(p)
        self.assertEqual(p.run(["-m", "11"]), 1)
        self.assertIn("put error: </v2/status>", p.stderr())

    def test_error_status_ends_the_daemon_with_1(self):
        self.rest.status = 404
        p = self.panel()
        self.assertEqual(p.run(["-m", "11"]), 1)
        self.assertIn("put error: response code = 404", p.stderr())

    def test_a_stalled_server_times_out_and_ends_the_daemon_with_1(self):
        p = self.panel(extra_env={"ORVU_REST_CONNECT_TIMEOUT_MS": "1000",
                                  "ORVU_REST_TIMEOUT_MS": "1500"}).start()
        self.assertTrue(wait_for(lambda: p.led() == ("0", "255", "0"), 5))
        # Without time-outs the daemon would wait for as long as the server stalls.
        self.rest.stall = 60.0
        self.assertEqual(p.proc.wait(20), 1)
        self.assertRegex(p.stderr(), r"(get|put) error: <[^>]+> Timeout")
        # A dead panel does not go on showing a healthy green.
        self.assertEqual(p.led(), ("0", "0", "0"))


class CommandLine(PanelTest):
    USAGE = ("Usage: knobd [option0] .. [optionN]\nOptions:\n-h           Show this usage\n"
             "-m <level>   Set the log output level (0 = critical only, 4 = debug)\n")

    def test_options(self):
        cases = [
            (["-h"], 0, True),
            (["-x"], 1, False),
            (["-m"], 1, False),
        ]
        for args, status, usage_only in cases:
            with self.subTest(args=args):
                p = self.panel()
                self.assertEqual(p.run(args), status)
                if usage_only:
                    self.assertEqual(p.stdout(), self.USAGE)
                else:
                    self.assertEqual(p.stdout(), "ERROR: Unknown option '?'\n" + self.USAGE)
                self.assertEqual(self.rest.all(), [])

    def test_log_level_option(self):
        quiet = self.panel().start(["-d", "-m", "10"])
        loud = self.panel().start(["-m", "11"])
        self.assertTrue(wait_for(lambda: "Board Revision = 5" in loud.log(), 5))
        time.sleep(0.5)
        self.assertIsNone(quiet.proc.poll())
        self.assertNotIn("knobd starting", quiet.log())

    def test_missing_or_bad_key_file_ends_with_1_before_any_request(self):
        for key in (None, "short"):
            with self.subTest(key=key):
                p = self.panel(key=key)
                self.assertEqual(p.run(["-m", "11"]), 1)
                self.assertIn("daemon key file", p.stderr())
                self.assertEqual(self.rest.all(), [])


if __name__ == "__main__":
    unittest.main()
