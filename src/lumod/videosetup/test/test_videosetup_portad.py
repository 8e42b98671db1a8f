"""The video set-up end to end: lumod's LUT personality (with stand-ins for the preview and
playout workers) beside the real portad on a simulated board whose SDI input the test sets; what
the set-up reports reaches "/v2/sdiInputStatus" and "/v2/outputStatus", and the board follows."""
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "core", "test"))
import lumod_harness as lh  # noqa: E402
import portad_harness as ph  # noqa: E402

# What the set-up reports when no input is present.
DEFAULT_INPUT = {"format": "Unknown", "colorSpace": "4:2:2 YCbCr", "rgbRange": "SMPTE Full",
                 "bitDepth": "10 Bit", "scanMode": "Progressive", "colorimetry": "BT.709",
                 "transfer": "SDR", "sdiMode3g": "A"}


class VideoSetupBesidePortad(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.portad = ph.Portad().start()
        cls.lumod = lh.Lumod(rest_port=cls.portad.port, key=ph.KEY,
                             env={"LUMOD_PROBE_PERSONALITY": "real"})
        cls.board("input", "0", "format=10")
        cls.lumod.start()

    @classmethod
    def tearDownClass(cls):
        cls.lumod.close()
        cls.portad.__exit__(None, None, None)

    @classmethod
    def board(cls, *args):
        return cls.lumod.board(*args)

    def get(self, path):
        r = self.portad.request("GET", path, daemon=True)
        self.assertEqual(r.status, 200, path)
        return r.json()

    def put(self, path, body):
        r = self.portad.request("PUT", path, body=body)
        self.assertIn(r.status, (200, 204), (path, r.status))

    def wait_input(self, fmt):
        ok = lh.wait_for(lambda: self.get("/v2/sdiInputStatus").get("format") == fmt, 60)
        self.assertTrue(ok, (self.get("/v2/sdiInputStatus"), self.lumod.output()[-3000:]))
        return self.get("/v2/sdiInputStatus")

    def wait_output(self, fmt):
        ok = lh.wait_for(lambda: self.get("/v2/outputStatus").get("format") == fmt, 60)
        self.assertTrue(ok, (self.get("/v2/outputStatus"), self.lumod.output()[-3000:]))
        return self.get("/v2/outputStatus")

    def test_input_adopted_changed_and_removed(self):
        self.board("input", "0", "present=1", "format=10")
        status = self.wait_input("1080p25")
        self.assertEqual((status.get("colorSpace"), status.get("scanMode")),
                         ("4:2:2 YCbCr", "Progressive"))
        out = self.wait_output("1080p25")
        self.assertEqual((out.get("sdiFormat"), out.get("hdmiFormat")), ("1080p25", "1080p25"))
        self.assertEqual(out.get("colorSpace"), "4:2:2 YCbCr")
        self.assertIn(out.get("hdmiCrop4k2k"), ("On", "Off"))

        # Another format: adopted by the set-up, the board and both statuses follow.
        self.board("input", "0", "format=23")
        self.wait_input("1080p50")
        out = self.wait_output("1080p50")
        self.assertEqual(out.get("sdiFormat"), "1080p50")
        self.assertTrue(lh.wait_for(lambda: "board format is 1080p50a" in self.lumod.output(), 30))

        # Removed: the default description; the board keeps the last format, on free run.
        self.board("input", "0", "present=0")
        self.assertTrue(lh.wait_for(lambda: self.get("/v2/sdiInputStatus") == DEFAULT_INPUT, 60),
                        self.get("/v2/sdiInputStatus"))
        self.assertTrue(lh.wait_for(lambda: "No input detected" in self.lumod.output(), 30))
        self.assertEqual(self.get("/v2/outputStatus").get("format"), "1080p50")

    def test_frame_store_auto_follows_the_input_fixed_runs_free(self):
        self.board("input", "0", "present=1", "format=10")
        self.wait_input("1080p25")
        # The output is on the input before the frame store plays.
        self.wait_output("1080p25")
        self.put("/v2/frameStore", {"enabled": True, "format": "1080p24"})
        self.wait_output("1080p24")
        self.assertEqual(self.get("/v2/sdiInputStatus").get("format"), "1080p25")
        self.put("/v2/frameStore", {"enabled": True, "format": "Auto"})
        self.wait_output("1080p25")
        # Switched off: the output follows the input again.
        self.put("/v2/frameStore", {"enabled": False})
        self.wait_output("1080p25")
        self.assertEqual(self.get("/v2/sdiInputStatus").get("format"), "1080p25")


if __name__ == "__main__":
    unittest.main()
