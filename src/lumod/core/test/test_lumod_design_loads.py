"""Design loads beside the real portad, on simulated boards whose FPGA managers take as long as
each case sets, with lumod's own load settings: loads longer than the state polls through a
switch and back, a load that fails and later succeeds, and two appliances side by side on one
runtime folder killed in the middle of their loads. Each time the configured personality comes
up by itself with a picture on SDI output 2, and while the output is black the system status
shows the switch as going on."""
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lumod_harness as lh  # noqa: E402
import portad_harness as ph  # noqa: E402
from lumod_harness import LUT_DESIGN, VELIA_DESIGN, VELIA_ENGINE  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
TEST_PICTURE = os.path.join(HERE, "..", "..", "..", "..", "platform", "kvx3sim", "tools",
                            "testpicture.py")

BRING_UP = {"LUT": "Initialize LUT device", "VELIA": "Initialize VELIA device",
            "BBC": "Initialize BBC device"}
DESIGN = {"LUT": LUT_DESIGN, "VELIA": VELIA_DESIGN, "BBC": LUT_DESIGN}
IMAGE = {LUT_DESIGN: "tavo_3dlut.sbt", VELIA_DESIGN: "tavo_ve_cfg3.sbt"}
PROGRAMMED = 0x200  # register 17: the FPGA holds a design
OVER = "The FPGA design load is over: "


class Appliance:
    """portad, lumod and the board's FPGA manager on a board of their own whose SDI input 1
    carries 1080p25 colour bars; `load_ms`: how long the manager shows "write" for a load;
    `boards`: the models of boards 0, 1, ..., board 0 the manager's."""

    def __init__(self, test, load_ms, runtime=None, env=None, boards=(hex(LUT_DESIGN),)):
        self.test = test
        self.portad = ph.Portad().start()
        test.addCleanup(self.portad.__exit__)
        env = dict(env or {})
        if runtime:
            env["XDG_RUNTIME_DIR"] = runtime
        self.lumod = lh.Lumod(rest_port=self.portad.port, key=ph.KEY, env=env, boards=boards)
        test.addCleanup(self.lumod.close)
        root = self.lumod.dir("root")
        self.lumod.extra_env["ORVU_PLATFORM_ROOT"] = root
        self.state_file = os.path.join(root, "sys", "class", "fpga_manager", "fpga0", "state")
        self.manager = lh.start_fpga_manager(self.lumod.sim, root)
        test.addCleanup(self.manager.wait)
        test.addCleanup(self.manager.terminate)
        self.loads(load_ms)
        self.picture = os.path.join(self.lumod.state, "input-picture")
        subprocess.run(["/usr/bin/python3", TEST_PICTURE, "1920", "1080", self.picture], check=True)
        self.feed_input()
        self.put("/v2/veliaConfig", VELIA_ENGINE)
        self.output_file = os.path.join(self.lumod.state, "sdi-output-2")
        self.window = None  # the watch window open, or None
        self.windows = 0
        self.dark_while_settled = []
        self.settled_while_loading = []
        self.ended = threading.Event()
        self.watcher = threading.Thread(target=self.watch, daemon=True)

    def start(self):
        self.lumod.start()
        self.watcher.start()
        self.test.addCleanup(self.watcher.join)
        self.test.addCleanup(self.ended.set)
        return self

    def feed_input(self):
        self.lumod.board("picture", "0", "ycbcr422-10", "1920x1080", self.picture)
        self.lumod.board("input", "0", "format=10")

    def loads(self, ms, mode="normal"):
        self.lumod.board("fpgamode", mode, str(ms))

    def images(self):
        """The images the FPGA manager has answered loads of, with their outcomes."""
        return lh.fpga_loads(self.manager)

    def manager_state(self):
        with open(self.state_file) as f:
            return f.read().strip()

    def programmed(self):
        return int(self.lumod.board("peek", "17").split()[-1], 0) & PROGRAMMED != 0

    def put(self, path, body):
        r = self.portad.request("PUT", path, body, daemon=True)
        self.test.assertIn(r.status, (200, 204), (path, r.status, r.body))

    def status(self):
        return self.portad.request("GET", "/v2/system/status", daemon=True).json()

    def changing(self):
        return self.status().get("transformModeChanging") is True

    def trouble(self):
        """lumod's status messages on design loads in trouble, newest first."""
        return [m for m in self.status().get("updateMsg", [])
                if m.startswith("The FPGA design load ") and not m.startswith(OVER)]

    def newest_on_loads(self):
        """The newest of lumod's status messages on design loads, or None."""
        return next((m for m in self.status().get("updateMsg", [])
                     if m.startswith("The FPGA design load ")), None)

    def design(self):
        return int(self.lumod.board("peek", "50").split()[-1], 0)

    def lit(self):
        """Whether SDI output 2 sends anything but the board's black (every sample the lowest
        video word, 4)."""
        self.lumod.board("sdiout", "1", self.output_file)
        with open(self.output_file, "rb") as f:
            return f.read().replace(b"\x04\x00", b"") != b""

    def watch(self):
        # In each window the test opens: whenever the status says settled, the output must
        # carry a picture. Counted when two looks in a row within one window find it dark, so
        # that neither a switch starting between the two reads of one look nor a single frame
        # re-programmed counts, while a card left dark is seen at once.
        dark_before = None
        while not self.ended.is_set():
            window = self.window
            dark = False
            if window is not None and self.portad.proc is not None:
                try:
                    dark = not self.changing() and not self.lit() and self.window == window
                except (OSError, ValueError, subprocess.CalledProcessError):
                    dark = False
            if dark and dark_before == window:
                self.dark_while_settled.append(time.strftime("%H:%M:%S"))
            dark_before = window if dark else None
            # Settled only on a load that has ended: the manager operating, the FPGA holding
            # a design.
            if window is not None and self.portad.proc is not None:
                try:
                    if not self.changing() and self.window == window:
                        state, programmed = self.manager_state(), self.programmed()
                        if (state != "operating" or not programmed) and self.window == window:
                            self.settled_while_loading.append(
                                (time.strftime("%H:%M:%S"), state, programmed))
                except (OSError, ValueError, subprocess.CalledProcessError):
                    pass
            self.ended.wait(0.2)

    def switch(self, mode):
        """Asks for the mode and opens a window once portad shows the switch."""
        self.window = None
        self.put("/v2/system/config", {"transformMode": mode})
        self.test.assertTrue(lh.wait_for(self.changing, 60), self.lumod.output()[-4000:])
        self.windows += 1
        self.window = self.windows

    def this_run(self):
        return self.lumod.output().split("lumod starting up")[-1]

    def settled(self, mode):
        found = re.findall(r"Initialize [A-Z]+ device", self.this_run())
        return (found and found[-1] == BRING_UP[mode] and self.design() == DESIGN[mode]
                and not self.changing() and self.lit())

    def settle(self, mode, timeout=90):
        self.test.assertTrue(lh.wait_for(lambda: self.settled(mode), timeout, step=0.2),
                             (self.status(), self.lumod.output()[-6000:]))

    def check_never_dark_while_settled(self):
        self.test.assertEqual(self.dark_while_settled, [], self.lumod.output()[-6000:])
        self.test.assertEqual(self.settled_while_loading, [], self.lumod.output()[-6000:])

    def load_started(self):
        """Waits until lumod has suspended the driver for a load of this run; the time."""
        count = self.this_run().count("suspend kvx3 driver") + 1
        self.test.assertTrue(lh.wait_for(
            lambda: self.this_run().count("suspend kvx3 driver") >= count, 60),
            self.lumod.output()[-4000:])
        return time.monotonic()


class SlowLoads(unittest.TestCase):
    def test_loads_longer_than_the_polls_through_a_switch_and_back(self):
        a = Appliance(self, 6000).start()
        a.settle("LUT")
        # (target, how long its load takes)
        for mode, load_ms in [("VELIA", 6000), ("LUT", 10000)]:
            with self.subTest(mode=mode, load_ms=load_ms):
                a.loads(load_ms)
                a.switch(mode)
                a.settle(mode)
                a.check_never_dark_while_settled()
        self.assertNotIn("timeout waiting for bitfile load complete", a.lumod.output())


class LoadsLongerThanTheWait(unittest.TestCase):
    """The load wait cut to 3 s and loads of 6 s: each load is waited for to its end, one
    image for each design asked, and the switch is shown until the manager has ended it."""

    def appliance(self):
        a = Appliance(self, 6000, env={"LUMOD_FPGA_LOAD_WAIT_MS": "3000"}).start()
        a.settle("LUT")
        return a

    def test_a_switch_writes_one_image_and_settles_on_it(self):
        a = self.appliance()
        a.switch("VELIA")
        a.settle("VELIA")
        a.check_never_dark_while_settled()
        self.assertEqual(a.images(), [(IMAGE[VELIA_DESIGN], "operating")], a.this_run()[-6000:])
        self.assertIn("fpga load still going in after", a.this_run())
        # Said in the status while it went on, in one message.
        self.assertEqual(len(a.trouble()), 1, a.trouble())
        # The time told is the load's own when it was looked at: on a loaded machine a little
        # past the wait.
        told = re.match(r"^The FPGA design load has not ended after (\d+) seconds: "
                        r"the FPGA manager is still writing tavo_ve_cfg3\.sbt\.", a.trouble()[0])
        self.assertTrue(told and int(told[1]) >= 3, a.trouble())
        # And its end, newest.
        self.assertTrue(lh.wait_for(lambda: a.newest_on_loads() is not None
                                    and a.newest_on_loads().startswith(OVER + "tavo_ve_cfg3.sbt loaded. ("), 30),
                        a.status())

    def test_a_mode_asked_during_the_load_comes_up_after_it(self):
        a = self.appliance()
        a.switch("VELIA")
        asked = a.load_started() + 2
        time.sleep(max(0, asked - time.monotonic()))
        a.switch("BBC")
        a.settle("BBC")
        a.check_never_dark_while_settled()
        # The Velia load ends; the next one is the BBC personality's design, and nothing more.
        self.assertEqual(a.images(), [(IMAGE[VELIA_DESIGN], "operating"),
                                      (IMAGE[LUT_DESIGN], "operating")], a.this_run()[-6000:])


class LoadThatNeverEnds(unittest.TestCase):
    def test_the_status_says_it_has_not_ended_and_nothing_more_is_written(self):
        # The load wait cut to 3 s; the manager shows "write" for ten minutes.
        a = Appliance(self, 0, env={"LUMOD_FPGA_LOAD_WAIT_MS": "3000"}).start()
        a.settle("LUT")
        a.loads(600000)
        a.switch("VELIA")
        overdue = re.compile(r"The FPGA design load has not ended after (\d+) seconds: the FPGA "
                             r"manager is still writing tavo_ve_cfg3\.sbt\. It is waited for")
        # Said after each load wait, the newer message in place of the older.
        self.assertTrue(lh.wait_for(lambda: any(overdue.match(m) and int(overdue.match(m)[1]) >= 6
                                                for m in a.trouble()), 60),
                        (a.status(), a.this_run()[-4000:]))
        self.assertEqual(len(a.trouble()), 1, a.trouble())
        self.assertTrue(a.changing())
        self.assertEqual(a.manager_state(), "write")
        self.assertEqual(a.this_run().count("load bitfile"), 1, a.this_run()[-4000:])


class ForeignDesign(unittest.TestCase):
    def test_a_design_the_product_does_not_know_is_replaced(self):
        a = Appliance(self, 0).start()
        a.settle("LUT")
        # A fallback or factory image: an id of no design of the product's.
        a.lumod.board("poke", "50", "0x10111100")
        a.switch("BBC")
        a.settle("BBC")
        a.check_never_dark_while_settled()
        self.assertIn((IMAGE[LUT_DESIGN], "operating"), a.images())


class ForeignDesignAtStart(unittest.TestCase):
    """lumod started on a card that shows no design of the product's: it finds the card, gives
    it the design the configured personality needs and comes up, never ending. A card of the
    product's behind one with no design at all cannot be opened (the device library's scan ends
    at the first): the first one is taken, and lumod says why."""

    def test_the_configured_personality_comes_up(self):
        # (case, register pokes of board 0 made before lumod starts, the boards, a line lumod
        # says)
        lone = (hex(LUT_DESIGN),)
        cases = [
            ("a design the device library does not know", [("50", "0x10111100")], lone, None),
            ("the diagnostics design", [("50", "0x10922499")], lone, None),
            ("no design at all", [("17", "0"), ("50", "0")], lone, None),
            ("no design at all, the product's card behind it", [("17", "0"), ("50", "0")],
             lone * 2, "card 1 and any after it cannot be opened: the device library's scan ends "
                       "at card 0"),
        ]
        # All started at once: each has a board of its own.
        started = {}
        for name, pokes, boards, said in cases:
            a = Appliance(self, 0, boards=boards)
            a.put("/v2/system/config", {"transformMode": "VELIA"})
            for reg, value in pokes:
                a.lumod.board("poke", reg, value)
            a.said = said
            started[name] = (a.start(), time.monotonic())
        for name, (a, at) in started.items():
            with self.subTest(name):
                # Within 40 s on an idle machine; a loaded test run gets the usual allowance.
                a.settle("VELIA", timeout=max(0, 90 - (time.monotonic() - at)))
                print("%s: settled %.1f s after the start" % (name, time.monotonic() - at),
                      file=sys.stderr)
                self.assertTrue(a.lumod.running(), a.lumod.output()[-4000:])
                self.assertNotIn("device not found", a.lumod.output())
                self.assertEqual(a.images()[-1], (IMAGE[VELIA_DESIGN], "operating"))
                if a.said:
                    self.assertIn(a.said, a.lumod.output())


class QuitDuringALoad(unittest.TestCase):
    def test_lumod_ends_at_once_and_the_next_one_takes_the_load_over(self):
        # A load of 12 s: a quit taken only at its end comes far later than the 5 s allowed.
        a = Appliance(self, 12000).start()
        a.settle("LUT")
        a.switch("VELIA")
        a.load_started()
        quit_at = time.monotonic()
        code = a.lumod.stop(signal.SIGTERM, timeout=60)
        took = time.monotonic() - quit_at
        self.assertEqual(code, 0, a.lumod.output()[-4000:])
        self.assertLess(took, 5, a.lumod.output()[-4000:])
        self.assertIn("quit during the load of", a.lumod.output())
        a.lumod.start()
        a.settle("VELIA")
        a.check_never_dark_while_settled()
        # The load the first lumod began is the only one.
        self.assertEqual(a.images(), [(IMAGE[VELIA_DESIGN], "operating")], a.this_run()[-6000:])


class ManagerKilledDuringALoad(unittest.TestCase):
    def test_a_manager_started_again_shows_the_card_and_lumod_loads_again(self):
        a = Appliance(self, 6000).start()
        a.settle("LUT")
        a.switch("VELIA")
        began = a.load_started()
        self.assertTrue(lh.wait_for(lambda: a.manager_state() == "write"
                                    and time.monotonic() - began >= 2, 30))
        a.manager.kill()
        a.manager.wait()
        self.assertEqual(a.manager_state(), "write")
        self.assertFalse(a.programmed())
        a.manager = lh.start_fpga_manager(a.lumod.sim, a.lumod.dir("root"))
        self.addCleanup(a.manager.wait)
        self.addCleanup(a.manager.terminate)
        restarted = time.monotonic()
        # What the card holds, no design, with no load behind it.
        self.assertEqual(a.manager_state(), "unknown")
        a.settle("VELIA")
        print("VELIA settled %.1f s after the manager started again"
              % (time.monotonic() - restarted), file=sys.stderr)
        a.check_never_dark_while_settled()
        # The new manager's loads: the one that lumod wrote again.
        self.assertEqual(a.images(), [(IMAGE[VELIA_DESIGN], "operating")], a.this_run()[-6000:])


class RemadeBoard(unittest.TestCase):
    def test_the_personality_comes_up_again_on_a_board_made_afresh(self):
        a = Appliance(self, 0).start()
        a.settle("LUT")
        for mode in ("LUT", "VELIA"):
            with self.subTest(mode=mode):
                if mode != "LUT":
                    a.switch(mode)
                    a.settle(mode)
                # The board made afresh at power-up values, its input given again; dark
                # and settled until lumod has noticed.
                a.window = None
                a.lumod.board("init", "0x10922400")
                a.feed_input()
                a.lumod.board("temp", "45")
                remade = time.monotonic()
                a.settle(mode, timeout=60)
                print("%s: picture back %.1f s after the board was made afresh"
                      % (mode, time.monotonic() - remade), file=sys.stderr)
                self.assertIn("the card was made afresh", a.this_run())
                a.windows += 1
                a.window = a.windows
                a.check_never_dark_while_settled()


class FailedLoad(unittest.TestCase):
    def test_a_load_that_fails_is_said_and_tried_again_until_it_succeeds(self):
        a = Appliance(self, 0).start()
        a.settle("LUT")
        a.loads(0, "never")
        a.switch("VELIA")
        raised = time.monotonic()
        self.assertTrue(a.lumod.wait_output(r"bitfile load failed"), a.lumod.output()[-4000:])
        # Tried again, and the switch still shown after its wait of 12 s has run out.
        self.assertTrue(lh.wait_for(lambda: a.this_run().count("bitfile load start") >= 2
                                    and time.monotonic() - raised > 14, 90),
                        a.lumod.output()[-4000:])
        self.assertTrue(a.changing())
        # Each failed try said in the status, the newest in place of the one before.
        failed = re.compile(r"The FPGA design load failed and is tried again, try (\d+): the FPGA "
                            r"manager ended the load of tavo_ve_cfg3\.sbt with \"write error\"\. ")
        self.assertTrue(lh.wait_for(lambda: any(failed.match(m) and int(failed.match(m)[1]) >= 3
                                                for m in a.trouble()), 60),
                        (a.status(), a.this_run()[-4000:]))
        self.assertEqual(len(a.trouble()), 1, a.trouble())
        a.loads(0)
        a.settle("VELIA")
        self.assertIn("TavoVeliaDevice up: its design loaded", a.lumod.output())
        # The newest line on the loads no longer tells of a failure that goes on.
        tries = int(failed.match(a.trouble()[0])[1]) + 1
        self.assertTrue(lh.wait_for(lambda: a.newest_on_loads() is not None
                                    and a.newest_on_loads().startswith(OVER), 30), a.status())
        self.assertRegex(a.newest_on_loads(), r"^The FPGA design load is over: tavo_ve_cfg3\.sbt loaded after "
                         r"(\d+) tries\. \(")
        self.assertGreaterEqual(int(re.search(r"after (\d+) tries", a.newest_on_loads())[1]), tries)
        a.check_never_dark_while_settled()
        # The personality runs: an input change reaches the status.
        a.lumod.board("input", "0", "format=23")
        self.assertTrue(lh.wait_for(lambda: a.portad.request(
            "GET", "/v2/sdiInputStatus", daemon=True).json().get("format") == "1080p50", 60),
            a.lumod.output()[-4000:])


class KilledDuringLoadsSideBySide(unittest.TestCase):
    """Two appliances of one user on one runtime folder, each lumod killed inside its load:
    each new lumod resumes its own card's driver and comes up in the configured personality,
    with the switch shown until then."""

    def test_both_come_back_with_their_configured_personality(self):
        tmp = tempfile.TemporaryDirectory(prefix="lumod-runtime-")
        self.addCleanup(tmp.cleanup)
        runtime = os.path.join(tmp.name, "runtime")
        os.makedirs(runtime, mode=0o700)
        pair = [Appliance(self, 4000, runtime).start() for _ in range(2)]
        for a in pair:
            a.settle("LUT")
        for a in pair:
            a.switch("VELIA")
        for a in pair:
            self.assertTrue(a.lumod.wait_output(r"suspend kvx3 driver"), a.lumod.output()[-4000:])
            a.lumod.stop(signal.SIGKILL)
        for a in pair:
            a.lumod.start()
        for a in pair:
            a.settle("VELIA")
            a.check_never_dark_while_settled()
            run = a.this_run()
            # Straight into the configured personality, with at most the one load it needs.
            self.assertNotIn(BRING_UP["LUT"], run, run[-6000:])
            self.assertLessEqual(run.count("bitfile load start"), 1, run[-6000:])


if __name__ == "__main__":
    unittest.main()
