"""The video set-up end to end: lumod's LUT personality (with stand-ins for the preview and
playout workers) beside the real portad on a simulated board whose SDI input the test sets; what
the set-up reports reaches "/v2/sdiInputStatus" and "/v2/outputStatus", and the board follows."""
import os
import re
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

    def wait_output(self, fmt, **fields):
        # Two writers fill the output status: the status monitor the "format" it reads off the
        # HDMI output, the set-up the rest, so the fields that matter are waited for together.
        want = dict(fields, format=fmt)

        def arrived():
            status = self.get("/v2/outputStatus")
            return status if all(status.get(k) == v for k, v in want.items()) else None

        out = lh.wait_for(arrived, 60)
        self.assertTrue(out, (want, self.get("/v2/outputStatus"), self.lumod.output()[-3000:]))
        return out

    def test_input_adopted_changed_and_removed(self):
        self.board("input", "0", "present=1", "format=10")
        status = self.wait_input("1080p25")
        self.assertEqual((status.get("colorSpace"), status.get("scanMode")),
                         ("4:2:2 YCbCr", "Progressive"))
        out = self.wait_output("1080p25", sdiFormat="1080p25", hdmiFormat="1080p25")
        self.assertEqual(out.get("colorSpace"), "4:2:2 YCbCr")
        self.assertIn(out.get("hdmiCrop4k2k"), ("On", "Off"))

        # Another format: adopted by the set-up, the board and both statuses follow.
        self.board("input", "0", "format=23")
        self.wait_input("1080p50")
        self.wait_output("1080p50", sdiFormat="1080p50", hdmiFormat="1080p50")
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


class OneSetUpPerChange(unittest.TestCase):
    """A steady 1080i59.94 input: lumod's start and a personality switch each set the path up
    once, for that input; none for "no input" on the way."""

    def setUp(self):
        self.portad = ph.Portad().start()
        self.addCleanup(self.portad.__exit__)
        self.lumod = lh.Lumod(rest_port=self.portad.port, key=ph.KEY,
                              env={"LUMOD_PROBE_PERSONALITY": "real"})
        self.addCleanup(self.lumod.close)
        self.lumod.board("input", "0", "present=1", "format=2")

    get = VideoSetupBesidePortad.get
    wait_input = VideoSetupBesidePortad.wait_input

    def set_ups(self, since):
        """The set-ups logged from `since` on once lumod has been quiet (no set-up, no input
        change) for four seconds, and the input status it reported then."""
        seen = [None]

        def quiet():
            out = self.lumod.output()[since:]
            now = (out.count("board format is"), out.count("input format changed"))
            done = now == seen[0]
            seen[0] = now
            return done and now[0] > 0
        self.assertTrue(lh.wait_for(quiet, 120, step=4.0), self.lumod.output()[since:][-3000:])
        out = self.lumod.output()[since:]
        return re.findall(r"board format is (\S+)", out), out

    def test_start_and_switch_with_a_steady_input(self):
        self.lumod.start()
        self.assertTrue(self.lumod.wait_output(r"device\( 0 \) start", 60), self.lumod.output())
        formats, out = self.set_ups(0)
        self.assertEqual(formats, ["1080i59.94"], out[-3000:])
        self.assertNotIn("No input detected", out)

        since = len(self.lumod.output())
        r = self.portad.request("PUT", "/v2/system/config", {"transformMode": "ACES"}, daemon=True)
        self.assertEqual(r.status, 200)
        self.assertTrue(lh.wait_for(lambda: "device( 0 ) start" in self.lumod.output()[since:], 60),
                        self.lumod.output()[since:][-3000:])
        formats, out = self.set_ups(since)
        self.assertEqual(formats, ["1080i59.94"], out[-3000:])
        self.assertNotIn("No input detected", out)
        self.assertNotIn("Reference = Free Run", out)
        self.wait_input("1080i59.94")


if __name__ == "__main__":
    unittest.main()
