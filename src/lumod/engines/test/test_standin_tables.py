"""The build's stand-in LUT sets, camera-log decoder and Colorfront tables (bin/standin_tables),
read with Python's json and zlib and numpy (the decoder with PyOpenColorIO): one table of the hardware size and a valid iosetup.json for every
LUT-set entry of the stage-source table, SDR, HLG and PQ reference white and black meeting as
BT.2408 places them, and the Colorfront set complete, each table a 65-point lattice.

usage: test_standin_tables.py STANDIN_DIR (or STANDIN_DIR in the environment)"""
import glob
import json
import os
import sys
import unittest
import zlib

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", "..", ".."))
sys.path.insert(0, HERE)
import make_lutset  # noqa: E402  (the tests' list of the Colorfront set)

STANDINS = os.environ.get("STANDIN_DIR", "")
# 10-bit narrow-range codes of reference white (BT.2408: SDR 100 %, HLG 75 %, PQ 58 %) and black.
WHITE = {"SDR": 940, "HLG": 64 + 0.75 * 876, "PQ": 64 + 0.58 * 876}
BLACK = 64


def enum(name):
    with open(os.path.join(ROOT, "model", "schema.json")) as f:
        return next(s["values"] for s in json.load(f)["classes"] if s["name"] == name)


def lut_set_entries():
    with open(os.path.join(ROOT, "src", "utilities", "stagesources", "stage_sources.json")) as f:
        return [s for s in json.load(f)["sources"] if s["kind"] == "lutSet"]


def grey(table, code10):
    """The table's output (10-bit) for a grey input code, along the lattice diagonal."""
    x = code10 / 1023 * 32
    i = min(int(x), 31)
    f = x - i
    t = table.reshape(33, 33, 33, 3).astype(np.float64)
    return ((1 - f) * t[i, i, i] + f * t[i + 1, i + 1, i + 1]) / 65535 * 1023


class LutSets(unittest.TestCase):
    def test_every_entry_has_one_table_and_its_description(self):
        keys = {"colorimetry": enum("Colorimetry"), "rgbRange": enum("RgbRange"), "transfer": enum("Transfer")}
        entries = lut_set_entries()
        self.assertEqual(len(entries), 23)
        for source in entries:
            with self.subTest(entry=source["entry"], name=source["text"]):
                folder = os.path.join(STANDINS, "extra", "%04d" % source["entry"])
                tables = glob.glob(os.path.join(folder, "*.bin16b3d"))
                self.assertEqual(len(tables), 1)
                self.assertEqual(os.path.getsize(tables[0]), 215622)
                with open(os.path.join(folder, "iosetup.json")) as f:
                    io = json.load(f)
                self.assertEqual(len(io), 6)
                for side in ("input", "output"):
                    for key, values in keys.items():
                        self.assertIn(io["%s %s" % (side, key)], values)
                table = np.fromfile(tables[0], dtype="<u2")
                src, dst = io["input transfer"], io["output transfer"]
                if src in WHITE and dst in WHITE:
                    np.testing.assert_allclose(grey(table, WHITE[src]), WHITE[dst], atol=3)
                    np.testing.assert_allclose(grey(table, BLACK), BLACK, atol=3)
                else:  # a camera log: no transfer of the REST model, but a converting table
                    self.assertIn("S-Log3", source["text"])
                    self.assertGreater(np.abs(grey(table, 512) - 512).max(), 20)


class CameraLogDecoder(unittest.TestCase):
    def test_a_1d_table_from_video_to_logc4_that_opencolorio_reads(self):
        import PyOpenColorIO as ocio
        path = os.path.join(STANDINS, "extra", "5000", "WVO-to-LogC4_v1_1D_1024.cube")
        processor = ocio.GetCurrentConfig().getProcessor(
            ocio.FileTransform(src=path, interpolation=ocio.INTERP_LINEAR)).getDefaultCPUProcessor()
        # LogC4's published values: black at 95/1023, 18 % grey at 0.2784, white (1.0) at 0.4276.
        for signal, logc4 in [(0.0, 95 / 1023), (0.18 ** (1 / 2.4), 0.2784), (1.0, 0.4276)]:
            with self.subTest(signal=signal):
                np.testing.assert_allclose(processor.applyRGB([signal] * 3), [logc4] * 3, atol=5e-4)


class Colorfront(unittest.TestCase):
    def test_the_whole_set_of_65_point_lattices(self):
        folder = os.path.join(STANDINS, "ColorfrontEngineLUTs")
        names = sorted(os.path.basename(p) for p in glob.glob(os.path.join(folder, "*.lut16")))
        self.assertEqual(names, sorted("%s_v001.lut16" % n for n in make_lutset.ALL))
        points = make_lutset.lattice(65)
        for name in ("BT709_CfLogAP1D65", "HLG_CfLogAP1D65", "CfLogAP1D65_HLG"):
            with self.subTest(table=name):
                with open(os.path.join(folder, name + "_v001.lut16"), "rb") as f:
                    codes = np.frombuffer(zlib.decompress(f.read()), dtype="<i2").reshape(-1, 3)
                self.assertEqual(len(codes), 65 ** 3)
                if name == "BT709_CfLogAP1D65":  # SDR in: the working space itself
                    np.testing.assert_array_equal(codes, make_lutset.codes_for(points))
                else:  # HLG in and out: not the identity, and HLG black is black
                    self.assertGreater(np.abs(codes - make_lutset.codes_for(points)).max(), 100)
                    np.testing.assert_array_equal(codes[0], [0, 0, 0])


if __name__ == "__main__":
    if len(sys.argv) > 1:
        STANDINS = sys.argv.pop(1)
    unittest.main()
