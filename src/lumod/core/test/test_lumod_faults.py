"""lumod riding through faults beside the real portad: a board that fails for a while during a
design check, a card that does not open at start or at a switch, portad restarted under it
(both ways, and unseen by any failed request), portad away for a while (what the log says),
lumod itself killed in the middle of a personality switch, and killed in the middle of a design
load, with the card's driver suspended; a switch that loads a design sets up once."""
import os
import re
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lumod_harness as lh  # noqa: E402
import portad_harness as ph  # noqa: E402
from lumod_harness import LUT_DESIGN, VELIA_DESIGN, VELIA_ENGINE  # noqa: E402

# Personality bring-up lines, by transform mode.
BRING_UP = {"LUT": "Initialize LUT device", "BBC": "Initialize BBC device",
            "NBC": "Initialize NBC device",
            "VELIA": "Initialize VELIA device", "COLORFRONT": "Initialize COLORFRONT device"}


class Beside(unittest.TestCase):
    """portad and lumod on a board whose SDI input carries 1080p25."""

    # Settings of lumod's environment for a class's tests.
    LUMOD_ENV = {}

    def setUp(self):
        self.portad = ph.Portad().start()
        self.addCleanup(self.portad.__exit__)
        self.lumod = lh.Lumod(rest_port=self.portad.port, key=ph.KEY, env=dict(self.LUMOD_ENV))
        self.addCleanup(self.lumod.close)
        self.lumod.board("input", "0", "format=10")
        self.lumod.start()
        self.assertTrue(self.lumod.wait_output(r"server is up", 60), self.lumod.output())

    def get(self, path):
        r = self.portad.request("GET", path, daemon=True)
        self.assertEqual(r.status, 200, path)
        return r.json()

    def put(self, path, body):
        r = self.portad.request("PUT", path, body, daemon=True)
        self.assertIn(r.status, (200, 204), (path, r.status, r.body))

    def wait_format(self, path, fmt, timeout=60):
        ok = lh.wait_for(lambda: self.get(path).get("format") == fmt, timeout)
        self.assertTrue(ok, (path, self.get(path), self.lumod.output()[-4000:]))

    def peek(self, reg):
        return int(self.lumod.board("peek", str(reg)).split()[-1], 0)

    def wait_bring_up_ended(self, up):
        """Waits for the log line `up` of a bring-up that was tried again and for the end of the
        switch shown."""
        self.assertTrue(self.lumod.wait_output(up, 60), self.lumod.output()[-4000:])
        self.assertTrue(lh.wait_for(lambda: self.get("/v2/system/status")
                                    .get("transformModeChanging") is False, 30),
                        self.lumod.output()[-4000:])

    def restart_portad(self, sig, seen=True):
        """Stops portad with sig and starts it again on its port, with its state; seen: once
        lumod has noticed it gone."""
        self.portad.stop(sig)
        if seen:
            self.assertTrue(self.lumod.wait_output(r"server is down"), self.lumod.output())
        self.portad.start()  # on its port, which the harness held meanwhile


class BoardFault(Beside):
    def test_failed_design_check_is_retried_until_the_board_answers(self):
        self.wait_format("/v2/sdiInputStatus", "1080p25")
        failure = r"open failed|not ready|bitfile load failed"
        # Register 50 (the design) fails until the test clears it; the input change runs a
        # set-up whose design check meets it.
        self.lumod.board("fail", "reg", "50", "100000")
        self.lumod.board("input", "0", "format=23")
        self.assertTrue(self.lumod.wait_output(failure, 60), self.lumod.output()[-4000:])
        time.sleep(2)  # some tries meet the fault
        self.lumod.board("fail", "clear")
        self.assertTrue(self.lumod.wait_output(r"card back after \d+ tries", 60),
                        self.lumod.output()[-4000:])
        self.wait_format("/v2/sdiInputStatus", "1080p50")
        # A configuration change reaches the card again.
        self.put("/v2/frameStore", {"enabled": True, "format": "1080p24"})
        self.wait_format("/v2/outputStatus", "1080p24")
        self.assertTrue(self.lumod.wait_output(r"board format is 1080p24"),
                        self.lumod.output()[-4000:])
        self.assertEqual(self.peek(50), LUT_DESIGN)
        # Logged once when the set-up fails and once when it comes back, not at every try.
        out = self.lumod.output()
        self.assertEqual(len(re.findall(failure, out)), 1, out[-4000:])
        self.assertGreater(int(re.search(r"card back after (\d+) tries", out).group(1)), 1)


class PortadRestart(Beside):
    def check_restart(self, sig):
        self.wait_format("/v2/sdiInputStatus", "1080p25")
        self.wait_format("/v2/outputStatus", "1080p25")
        self.restart_portad(sig)
        # The restarted portad knows nothing of the input until lumod writes it again.
        self.wait_format("/v2/sdiInputStatus", "1080p25")
        self.wait_format("/v2/outputStatus", "1080p25")
        # Later changes keep flowing.
        self.lumod.board("input", "0", "format=23")
        self.wait_format("/v2/sdiInputStatus", "1080p50")
        self.wait_format("/v2/outputStatus", "1080p50")

    def test_stop_and_start(self):
        self.check_restart(signal.SIGINT)

    def test_kill(self):
        self.check_restart(signal.SIGKILL)

    def test_restart_no_request_meets(self):
        # lumod held still while portad restarts: every request it makes after is answered by
        # the new portad, which has lost the status lumod wrote.
        self.wait_format("/v2/sdiInputStatus", "1080p25")
        self.wait_format("/v2/outputStatus", "1080p25")
        # lumod may be stopped inside a request, which the restart then fails: that round met
        # the restart, so it is tried again, until one went unseen. A request of the test's own
        # answered before the restart lets portad answer what lumod sent before it (portad
        # answers in turn); a loaded machine still leaves some rounds that meet it.
        for sig in (signal.SIGINT, signal.SIGKILL):
            with self.subTest(sig=sig):
                unseen = False
                for _ in range(8):
                    seen_before = self.lumod.output().count("server is down")
                    self.lumod.proc.send_signal(signal.SIGSTOP)
                    try:
                        self.get("/v2/system/status")
                        self.restart_portad(sig, seen=False)
                        self.assertEqual(self.get("/v2/sdiInputStatus").get("format"), "Unknown")
                    finally:
                        self.lumod.proc.send_signal(signal.SIGCONT)
                    self.wait_format("/v2/sdiInputStatus", "1080p25", 10)
                    self.wait_format("/v2/outputStatus", "1080p25", 10)
                    if self.lumod.output().count("server is down") == seen_before:
                        unseen = True
                        break
                self.assertTrue(unseen, self.lumod.output()[-4000:])

    def test_outage_is_logged_once_with_its_count(self):
        self.portad.stop()
        self.assertTrue(self.lumod.wait_output(r"server is down"), self.lumod.output())
        # Let a few dozen passes fail.
        time.sleep(3)
        self.portad.start()  # on its port, which the harness held meanwhile
        self.assertTrue(self.lumod.wait_output(r"server is up", count=2), self.lumod.output())
        self.assertTrue(self.lumod.wait_output(r"portad answering again after \d+ failed"),
                        self.lumod.output()[-4000:])
        out = self.lumod.output()
        # One line when the outage starts (whichever request met it first), one when it ends.
        self.assertEqual(len(re.findall(r"^(?:get|put) error: <", out, re.M)), 1, out[-4000:])
        self.assertEqual(out.count("portad not answering"), 1)
        self.assertEqual(out.count("server is down"), 1)
        failed = int(re.search(r"portad answering again after (\d+) failed", out).group(1))
        self.assertGreater(failed, 20)


class KilledDuringSwitch(Beside):
    """lumod killed -9 at some moment of a switch; the restarted lumod reaches the configured
    personality and ends the switch portad still shows."""

    def status(self):
        return self.get("/v2/system/status")

    def switch(self, mode):
        self.put("/v2/system/config", {"transformMode": mode})
        self.assertTrue(lh.wait_for(lambda: self.status().get("transformModeChanging") is True,
                                    60), self.lumod.output()[-4000:])

    def settle(self, mode):
        # The personality first: a restarted lumod may end the left-over switch before it
        # raises its own.
        self.assertTrue(lh.wait_for(lambda: self.last_bring_up() == BRING_UP[mode], 60),
                        self.lumod.output()[-4000:])
        self.assertTrue(lh.wait_for(lambda: self.status().get("transformModeChanging") is False,
                                    60), (self.status(), self.lumod.output()[-4000:]))
        self.assertEqual(self.peek(50), LUT_DESIGN)

    def last_bring_up(self):
        found = re.findall(r"Initialize [A-Z]+ device", self.lumod.output())
        return found[-1] if found else None

    def kill_and_restart(self, delay):
        time.sleep(delay)
        self.lumod.stop(signal.SIGKILL)
        self.assertTrue(self.status().get("transformModeChanging"))
        self.lumod.start()

    def test_kill_during_switches(self):
        # One chain of switches, each killed at its moment (seconds after portad shows it):
        # into every personality with a bring-up line (ACES has none; it is brought up as BBC
        # and NBC are) and back into LUT, which a restarted lumod runs from the start.
        chain = [("BBC", 0.5), ("LUT", 0.0), ("NBC", 1.0), ("LUT", 1.0), ("VELIA", 1.5),
                 ("LUT", 2.5), ("COLORFRONT", 1.0)]
        # Velia rendering its 3D LUT, on the design the board has: this board has no FPGA
        # manager, and a design that cannot load keeps the switch shown.
        self.put("/v2/veliaConfig", dict(VELIA_ENGINE, implementation="Render"))
        for target, delay in chain:
            with self.subTest(target=target, delay=delay):
                self.switch(target)
                self.kill_and_restart(delay)
                started = time.monotonic()
                self.settle(target)
                # A switch shows for at most 20 s from its stamp; the restart and a loaded
                # machine add their share.
                self.assertLess(time.monotonic() - started, 60)


class CardOpenFailsAtStart(unittest.TestCase):
    """lumod started while the card's opens fail for a while: it waits for the card and comes
    up by itself, whether it searches for the card or is given its index."""

    def test_lumod_waits_for_the_card(self):
        # (case, arguments)
        for name, args in [("card search", []), ("index given", ["-d", "0"])]:
            with self.subTest(name):
                portad = ph.Portad().start()
                self.addCleanup(portad.__exit__)
                lumod = lh.Lumod(rest_port=portad.port, key=ph.KEY)
                self.addCleanup(lumod.close)
                lumod.board("input", "0", "format=10")
                lumod.board("fail", "open", "8")
                lumod.start(lumod.args + args)
                self.assertTrue(lumod.wait_output(r"device\( 0 \) start", 60), lumod.output()[-4000:])
                self.assertTrue(lumod.running(), lumod.output()[-4000:])
                ok = lh.wait_for(lambda: portad.request("GET", "/v2/sdiInputStatus", daemon=True)
                                 .json().get("format") == "1080p25", 60)
                self.assertTrue(ok, lumod.output()[-4000:])
                self.assertIn("tried again until", lumod.output())


class CardOpenFailsAtSwitch(Beside):
    def test_bring_up_is_tried_again_and_shown_as_changing_until_up(self):
        self.wait_format("/v2/sdiInputStatus", "1080p25")
        self.lumod.board("fail", "open", "100000")
        self.put("/v2/system/config", {"transformMode": "BBC"})
        # Tried for longer than the switch's wait of 3 s, and still shown as changing.
        self.assertTrue(self.lumod.wait_output(r"Initialize BBC device", 60, count=6),
                        self.lumod.output()[-4000:])
        self.assertIs(self.get("/v2/system/status").get("transformModeChanging"), True)
        self.lumod.board("fail", "clear")
        self.wait_bring_up_ended(r"TavoBbcDevice up after \d+ tries")
        # The personality runs: an input change reaches the card and the status.
        self.lumod.board("input", "0", "format=23")
        self.wait_format("/v2/sdiInputStatus", "1080p50")
        self.wait_format("/v2/outputStatus", "1080p50")


class LongCardOutage(Beside):
    """Every open fails during a switch for many bring-up tries, their pause shortened: each try
    costs the same few log lines, however many came before, and once the card is back a mode
    change is followed once."""
    LUMOD_ENV = {"LUMOD_CARD_RETRY_MAX_MS": "300"}
    TRIES = 40

    def switch(self, mode, bring_up):
        """Switches to `mode` and waits until its personality set the card up and the switch
        shown ended; the log of the switch."""
        before = len(self.lumod.output())
        self.put("/v2/system/config", {"transformMode": mode})

        def set_up():
            after = self.lumod.output()[before:]
            up = after.rfind(bring_up)
            return up >= 0 and "board format is" in after[up:]
        self.assertTrue(lh.wait_for(set_up, 60), self.lumod.output()[-4000:])
        self.assertTrue(lh.wait_for(lambda: self.get("/v2/system/status")
                                    .get("transformModeChanging") is False, 30),
                        self.lumod.output()[-4000:])
        return self.lumod.output()[before:]

    def test_log_per_try_stays_bounded(self):
        self.wait_format("/v2/sdiInputStatus", "1080p25")
        # What one mode change costs before any outage.
        usual = self.switch("NBC", BRING_UP["NBC"]).count("updateSystemConfig")

        self.lumod.board("fail", "open", "1000000")
        before = len(self.lumod.output())
        self.put("/v2/system/config", {"transformMode": "BBC"})
        self.assertTrue(self.lumod.wait_output(r"Initialize BBC device", 120, count=self.TRIES),
                        self.lumod.output()[-4000:])
        # The log between one try and the next, for every try but the last (still running).
        # Under load a try's lines can land after the next try's marker, and a starved try
        # may log no config pass at all, so single tries are not compared, nor the sums of
        # ten: ten late tries together cost no more than ten of the costliest early one, give
        # or take the lines of one try crossing each end of a window. One more connection per
        # try would add a line per try and connection, tens per try by now.
        tries = self.lumod.output()[before:].split("Initialize BBC device")[1:-1]
        self.assertGreaterEqual(len(tries), 30)

        def late_and_bound(counts):
            costliest = max(counts[:10])
            return sum(counts[-10:]), 10 * costliest + 2 * costliest
        followed = [t.count("updateSystemConfig") for t in tries]
        late, bound = late_and_bound(followed)
        self.assertLessEqual(late, bound, followed)
        lines = [len(t.splitlines()) for t in tries]
        late, bound = late_and_bound(lines)
        self.assertLessEqual(late, bound, lines)

        self.lumod.board("fail", "clear")
        self.wait_bring_up_ended(r"TavoBbcDevice up after \d+ tries")
        # A mode change after the outage costs what one did before it.
        after = self.switch("LUT", BRING_UP["LUT"])
        self.assertLessEqual(after.count("updateSystemConfig"), usual + 1, (usual, after[-4000:]))


class WithFpgaManager(Beside):
    """As Beside, with the board's FPGA manager answering design loads, each taking 3 s."""

    def setUp(self):
        self.portad = ph.Portad().start()
        self.addCleanup(self.portad.__exit__)
        self.lumod = lh.Lumod(rest_port=self.portad.port, key=ph.KEY)
        self.addCleanup(self.lumod.close)
        self.root = self.lumod.dir("root")
        self.lumod.extra_env.update({"ORVU_PLATFORM_ROOT": self.root,
                                     "LUMOD_FPGA_STATE_POLL_MS": "50",
                                     "LUMOD_FPGA_STATE_POLLS": "200"})
        manager = subprocess.Popen([lh.KVX3SIM, "-d", self.lumod.sim, "fpga", "0", self.root],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(manager.wait)
        self.addCleanup(manager.terminate)
        self.lumod.board("fpgamode", "normal", "3000")
        self.lumod.board("input", "0", "format=10")
        self.put("/v2/veliaConfig", VELIA_ENGINE)
        self.lumod.start()
        self.assertTrue(self.lumod.wait_output(r"feature initialize done", 60), self.lumod.output())

    def status(self):
        return self.get("/v2/system/status")

    def this_run(self):
        """What the lumod started last logged."""
        return self.lumod.output().split("lumod starting up")[-1]


    def settle(self, bring_up, design):
        """Waits until the running lumod brought the personality up on the design and ended the
        switch."""
        def settled():
            found = re.findall(r"Initialize [A-Z]+ device", self.this_run())
            return (found and found[-1] == bring_up and self.peek(50) == design
                    and self.status().get("transformModeChanging") is False)
        self.assertTrue(lh.wait_for(settled, 90), self.lumod.output()[-4000:])


class DesignLoadingSwitch(WithFpgaManager):
    def test_one_set_up_per_switch(self):
        # (target, its design): each switch loads the other design.
        for mode, design in [("VELIA", VELIA_DESIGN), ("BBC", LUT_DESIGN),
                             ("VELIA", VELIA_DESIGN), ("LUT", LUT_DESIGN)]:
            with self.subTest(mode=mode):
                before = len(self.lumod.output())
                self.put("/v2/system/config", {"transformMode": mode})
                self.settle(BRING_UP[mode], design)
                # The switch shown ends after a fixed time, which a loaded machine can reach
                # before the set-up that follows the load.
                def set_up_after_load():
                    switch = self.lumod.output()[before:]
                    loaded = switch.find("bitfile load complete")
                    return loaded >= 0 and "board format is" in switch[loaded:]
                self.assertTrue(lh.wait_for(set_up_after_load, 60), self.lumod.output()[-4000:])
                switch = self.lumod.output()[before:]
                # The one set-up comes after the load: none on the design being replaced.
                self.assertEqual(switch.count("board format is"), 1, switch[-6000:])
                self.assertGreater(switch.index("board format is"),
                                   switch.index("bitfile load complete"))
                self.wait_format("/v2/sdiInputStatus", "1080p25")


class DesignLoadFails(Beside):
    """A switch whose design the FPGA manager does not load (there is none here): the
    personality stays stopped and the load is tried again, the switch stays shown, and the
    next mode change is followed."""

    def test_next_mode_change_is_followed(self):
        # The Velia configuration portad starts with runs on an engine design.
        self.put("/v2/system/config", {"transformMode": "VELIA"})
        self.assertTrue(self.lumod.wait_output(r"bitfile load failed", 60), self.lumod.output()[-4000:])
        self.assertTrue(self.lumod.wait_output(r"bitfile load start", 60, count=2),
                        self.lumod.output()[-4000:])
        self.assertIs(self.get("/v2/system/status").get("transformModeChanging"), True)
        failed = len(self.lumod.output())
        self.put("/v2/system/config", {"transformMode": "LUT"})

        def lut_set_up():
            after = self.lumod.output()[failed:]
            up = after.find("Initialize LUT device")
            return up >= 0 and "board format is" in after[up:]
        self.assertTrue(lh.wait_for(lut_set_up, 60), self.lumod.output()[-4000:])
        self.assertEqual(self.peek(50), LUT_DESIGN)
        self.assertTrue(lh.wait_for(lambda: self.get("/v2/system/status").get("transformModeChanging")
                                    is False, 60), self.lumod.output()[-4000:])


class KilledDuringDesignLoad(WithFpgaManager):

    def test_restarted_lumod_resumes_the_driver_and_loads_the_configured_design(self):
        # Seconds after the suspend at which lumod is killed: before the FPGA manager has the
        # image, and while it loads it.
        for delay in (0.0, 1.5):
            with self.subTest(delay=delay):
                self.put("/v2/system/config", {"transformMode": "LUT"})
                self.settle("Initialize LUT device", LUT_DESIGN)
                suspends = self.lumod.output().count("suspend kvx3 driver")
                self.put("/v2/system/config", {"transformMode": "VELIA"})
                self.assertTrue(self.lumod.wait_output(r"suspend kvx3 driver", 60, suspends + 1),
                                self.lumod.output()[-4000:])
                time.sleep(delay)
                self.lumod.stop(signal.SIGKILL)
                before = len(self.lumod.output())
                self.lumod.start()
                # The new lumod comes up with the configured design and shows the input.
                self.settle("Initialize VELIA device", VELIA_DESIGN)
                self.assertIn("was interrupted", self.lumod.output()[before:])
                self.assertTrue(self.lumod.running(), self.lumod.output()[-4000:])
                self.wait_format("/v2/sdiInputStatus", "1080p25")


if __name__ == "__main__":
    unittest.main()
