"""Design loads in the run command, beside two busy loops: alternating switches between the
LUT and Velia personalities each load one image, which the FPGA manager ends with "operating",
and each switch settles on its design with a picture on SDI output 2. A load the board's FPGA
manager left in "write" would hold its switch for the whole load wait. A run stopped inside a
load leaves nothing that holds the next start on the same state folder back."""

import os
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import run_design_loads as rdl  # noqa: E402

BUILD = os.environ.get("RUN_BUILD_DIR", os.path.join(rdl.ROOT, "build"))
SWITCHES = 8


class AlternatingLoads(unittest.TestCase):
    def test_each_switch_loads_one_image_and_settles(self):
        run = rdl.Run(BUILD)
        self.addCleanup(run.close)
        self.assertTrue(run.started(), run.read("run.out").decode(errors="replace"))
        results = rdl.alternate(run, SWITCHES, timeout=45)
        detail = (results, run.log("fpga-manager.out"), run.log("lumod.out")[-6000:])
        self.assertEqual(len(results), SWITCHES, detail)
        for mode, took, images in results:
            self.assertIsNotNone(took, (mode, detail))
            self.assertEqual(images, [(rdl.MODES[mode][1], "operating")], (mode, detail))


class StoppedInsideALoad(unittest.TestCase):
    def test_the_next_start_on_the_state_folder_brings_the_personality_up(self):
        run = rdl.Run(BUILD, busy=0)
        self.addCleanup(run.close)
        self.assertTrue(run.started(), run.read("run.out").decode(errors="replace"))
        run.request("PUT", "/v2/veliaConfig", rdl.VELIA_ENGINE)
        run.board("fpgamode", "0", "normal", "15000")
        run.request("PUT", "/v2/system/config", {"transformMode": "VELIA"})
        self.assertTrue(rdl.wait_for(lambda: run.manager_state() == "write", 60, step=0.1),
                        run.log("lumod.out")[-6000:])
        self.assertTrue(run.stop(), run.read("run.out").decode(errors="replace"))
        # Stopped inside the load: the manager's files read "write" with no load behind them.
        self.assertEqual(run.manager_state(), "write")
        run.start()
        restarted = time.monotonic()
        self.assertTrue(run.started(), run.read("run.out").decode(errors="replace"))
        settled = rdl.wait_for(lambda: run.settled("VELIA"), 90, step=0.25)
        self.assertTrue(settled, (run.log("fpga-manager.out"), run.log("lumod.out")[-6000:]))
        print("VELIA settled %.1f s after the start" % (time.monotonic() - restarted),
              file=sys.stderr)
        self.assertEqual(run.images(), [(rdl.MODES["VELIA"][1], "operating")],
                         run.log("fpga-manager.out"))


if __name__ == "__main__":
    unittest.main()
