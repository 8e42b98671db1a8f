"""The status lines of a pipeline stage beside the real portad on a simulated board: a stage whose
stored table was cut short says that it is not applied, and by whichever way that ends (the
table mended; the stage disabled or made dynamic and then mended and put back; lumod restarted
with the table mended) its newest line in portad's status messages is true, and SDI output 2
carries the table again."""
import os
import sys
import unittest

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "utilities", "test"))
from colourchain_reference import write_cube_3d  # noqa: E402
from lut_portad import LutBesidePortad  # noqa: E402
import lumod_harness as lh  # noqa: E402  (on the path lut_portad set)

SIZE = 32
STAGE = 'Pipeline stage lut3d_1: 3D LUT entry 1 "grade_3d.cube"'
CUT = (STAGE + " is not applied: the file %s is not a table of 215622 bytes; the stage keeps the "
       "table it had")
MENDED = STAGE + " is applied again"


def picture():
    """12-bit R, G, B: a grid of 8 x 8 x 16 levels."""
    levels8 = np.round(np.linspace(0, 4095, 8))
    levels16 = np.round(np.linspace(0, 4095, 16))
    b, g, r = np.meshgrid(levels16, levels8, levels8, indexing="ij")
    return np.stack([r.ravel(), g.ravel(), b.ravel()], axis=1)


class StageLinesStayTrue(LutBesidePortad):
    @classmethod
    def setUpClass(cls):
        cls.start(picture(), SIZE, SIZE)
        cls.upload("lut_3d", 1, cls.file("grade_3d.cube", lambda p: write_cube_3d(p, 33)))
        cls.table = os.path.join(cls.portad.state, "library", "3d", "01", "binary")
        with open(cls.table, "rb") as f:
            cls.whole = f.read()

    def output(self):
        raw = os.path.join(self.files.name, "out.raw")
        self.board("sdiout", "1", raw)
        return np.fromfile(raw, dtype="<u2").reshape(-1, 3)

    def install(self, data):
        """Puts the stage's stored table in place as portad does (a new file renamed over it)."""
        with open(self.table + ".new", "wb") as f:
            f.write(data)
        os.replace(self.table + ".new", self.table)

    def newest(self):
        """The newest status message about the stage, without the time portad adds."""
        messages = self.get("/v2/system/status").get("updateMsg", [])
        line = next((m for m in messages if m.startswith("Pipeline stage lut3d_1:")), None)
        return line and line.rsplit(" (", 1)[0]

    def assertNewest(self, text, log_from):
        self.assertTrue(lh.wait_for(lambda: self.newest() == text, 60),
                        "newest: %r\nwanted: %r\n%s" % (self.newest(), text, self.lumod.output()[log_from:][-6000:]))

    def assertOnAir(self, picture, log_from):
        self.assertTrue(lh.wait_for(lambda: np.array_equal(self.output(), picture), 60),
                        self.lumod.output()[log_from:][-6000:])

    def restart(self, between):
        """lumod stopped, `between` done, lumod started again; waits until it set the stages up."""
        self.lumod.stop()
        between()
        log_from = len(self.lumod.output())
        self.lumod.start()
        self.assertTrue(lh.wait_for(lambda: "set stages" in self.lumod.output()[log_from:], 180),
                        self.lumod.output()[log_from:][-6000:])

    def test_each_end_of_a_cut_table_leaves_a_true_newest_line(self):
        disabled = STAGE + " is not applied: the stage is disabled"
        dynamic = STAGE + " is not applied: the stage is dynamic"
        mend = lambda: self.install(self.whole)  # noqa: E731
        # Each sequence after the cut: its steps, each with the newest line it leaves (None: the
        # one before stays).
        rows = [
            ("mended", [(mend, MENDED)]),
            ("disabled, mended, enabled", [
                (lambda: self.select(lut3d_1={"enabled": False, "libraryEntry": 1}), disabled),
                (mend, None),
                (lambda: self.select(lut3d_1={"libraryEntry": 1}), MENDED)]),
            ("made dynamic, mended, made static", [
                (lambda: self.select(lut3d_1={"dynamic": True, "libraryEntry": 1}), dynamic),
                (mend, None),
                (lambda: self.select(lut3d_1={"libraryEntry": 1}), MENDED)]),
            ("lumod restarted with the table mended", [(lambda: self.restart(mend), MENDED)]),
        ]
        self.select(lut3d_1={"libraryEntry": 1})
        self.assertLatched3D(1)
        healthy = self.output()
        self.select()
        self.assertFalse(np.array_equal(self.output(), healthy), "the table changes nothing")
        for what, steps in rows:
            with self.subTest(what):
                log_from = len(self.lumod.output())
                mend()
                self.select(lut3d_1={"libraryEntry": 1})
                self.assertOnAir(healthy, log_from)
                self.install(self.whole[:len(self.whole) // 2])
                self.assertNewest(CUT % self.table, log_from)
                for step, line in steps:
                    step()
                    if line:
                        self.assertNewest(line, log_from)
                self.assertOnAir(healthy, log_from)


if __name__ == "__main__":
    unittest.main()
