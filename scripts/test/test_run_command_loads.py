"""Design loads in the run command, beside two busy loops: alternating switches between the
LUT and Velia personalities each load one image, which the FPGA manager ends with "operating",
and each switch settles on its design with a picture on SDI output 2. A load the board's FPGA
manager left in "write" would hold its switch for the whole load wait."""

import os
import sys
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


if __name__ == "__main__":
    unittest.main()
