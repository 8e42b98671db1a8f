"""lumod whose workers' first card opens fail at its start (the board fails the opens made on
the workers' threads after the LUT personality's own; the card watch's opens pass), beside the
real portad: each worker tries its card again until it opens, and then does its work: input
changes and the die temperature reach portad, the frame store reaches the card and the preview
captures."""
import base64
import os
import re
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "core", "test"))
import lumod_harness as lh  # noqa: E402
import portad_harness as ph  # noqa: E402
from test_lumod_faults import Beside  # noqa: E402

sys.path.insert(0, os.path.join(HERE, "..", "..", "preview", "test"))
from test_preview_process import decode_jpeg  # noqa: E402

WORKERS = ("playout", "preview", "input monitor", "status monitor")


class WorkerOpensFailAtStart(unittest.TestCase):
    def setUp(self):
        self.portad = ph.Portad().start()
        self.addCleanup(self.portad.__exit__)
        # Eight failed opens: the four workers' first tries, and the first retries of some.
        self.lumod = lh.Lumod(rest_port=self.portad.port, key=ph.KEY,
                              env={"LUMOD_PROBE_FAILED_OPENS": "8"})
        self.addCleanup(self.lumod.close)

    # The daemon's requests to portad, as the fault tests make them.
    get = Beside.get
    put = Beside.put

    def wait(self, condition, what, timeout=lh.WAIT_S):
        self.assertTrue(lh.wait_for(condition, timeout), (what, self.lumod.output()[-6000:]))

    def test_each_worker_opens_its_card_later_and_works(self):
        self.lumod.board("input", "0", "format=23")  # 1080p50
        self.lumod.board("temp", "50")
        self.lumod.start()
        self.assertTrue(
            self.lumod.wait_output(r"probe: the next 8 opens on the workers' threads fail"),
            self.lumod.output()[-6000:])
        with self.subTest("input monitor: a change of the input is reported"):
            self.wait(lambda: self.get("/v2/sdiInputStatus").get("format") == "1080p50", "1080p50")
            self.lumod.board("input", "0", "format=10")
            self.wait(lambda: self.get("/v2/sdiInputStatus").get("format") == "1080p25", "1080p25")

        with self.subTest("status monitor: the temperature comes, and follows the board"):
            self.wait(lambda: self.die_temp().get("value") == "50 C", "50 C")
            self.lumod.board("temp", "70")
            self.wait(lambda: self.die_temp().get("valueInt", 0) > 60, "above 60 C")

        # The frame store's colour bars go out from the playout's card and come back in the
        # preview's capture (a closed card shows "No Hardware" there instead).
        with self.subTest("playout and preview"):
            self.put("/v2/frameStore", {"enabled": True, "dynamic": False, "libraryEntry": 1001})
            self.wait(lambda: self.shows_bars(self.picture()), "colour bars in the preview")

        # Each worker logged its first failure and its recovery, not every try; the failed
        # opens were all the workers' tries.
        out = self.lumod.output()
        for worker in WORKERS:
            self.assertEqual(out.count("%s: card does not open: tried again until it answers"
                                       % worker), 1, (worker, out[-6000:]))
            self.assertEqual(len(re.findall(r"%s: card open after \d+ tries" % worker, out)), 1,
                             (worker, out[-6000:]))
        self.assertEqual(sum(int(n) for n in re.findall(r"card open after (\d+) tries", out)), 8)

    def die_temp(self):
        return self.get("/v2/status").get("deviceDieTemp", {})

    def picture(self):
        r = self.portad.request("GET", "/v2/preview", daemon=True)
        data = base64.b64decode(r.json().get("image", "") or "") if r.status == 200 else b""
        return decode_jpeg(data) if data else None

    @staticmethod
    def shows_bars(picture):
        """White, yellow, ..., black in eight columns: the mean of the middle of each bar."""
        if picture is None:
            return False
        height, width = picture.shape[:2]
        bars = [picture[height // 4:3 * height // 4, (2 * k + 1) * width // 16 - 4:
                        (2 * k + 1) * width // 16 + 4].reshape(-1, 3).mean(axis=0)
                for k in range(8)]
        high = [tuple(bool(c > 160) for c in bar) for bar in bars]
        low = all(min(c for c in bar if c <= 160) < 60 for bar in bars if min(bar) <= 160)
        return low and high == [(True, True, True), (True, True, False), (False, True, True),
                                (False, True, False), (True, False, True), (True, False, False),
                                (False, False, True), (False, False, False)]

if __name__ == "__main__":
    unittest.main()
