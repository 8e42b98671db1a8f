"""The build's stand-in LUT sets, camera-log decoder and Colorfront tables (bin/standin_tables),
read with Python's json and zlib and numpy (the decoder and the camera logs with PyOpenColorIO): one
table of the hardware size and a valid iosetup.json for every LUT-set entry of the stage-source
table, SDR, HLG and PQ reference white and black meeting as BT.2408 places them, the LUT sets and
Colorfront tables that name a published conversion against that conversion, computed here from
the published formulas, and the Colorfront set complete, each table a 65-point lattice.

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
                    # the tables' codes are video-range codes, which this appliance's
                    # "SMPTE Full" names
                    self.assertEqual(io[side + " rgbRange"], "SMPTE Full")
                table = np.fromfile(tables[0], dtype="<u2")
                src, dst = io["input transfer"], io["output transfer"]
                if src in WHITE and dst in WHITE:
                    np.testing.assert_allclose(grey(table, WHITE[src]), WHITE[dst], atol=3)
                    np.testing.assert_allclose(grey(table, BLACK), BLACK, atol=3)
                else:  # a camera log: no transfer of the REST model, but a converting table
                    self.assertIn("S-Log3", source["text"])
                    self.assertGreater(np.abs(grey(table, 512) - 512).max(), 20)


    def test_the_variants_without_a_model_are_the_plain_conversion(self):
        # "Strict", "UpMap", "Super" and the 4000 cd/m2 master have no published formula: each
        # is the table of the plain conversion, as are the two broadcasters' sets of one
        # conversion (the README lists them).
        same = {}
        for source in lut_set_entries():
            with open(glob.glob(os.path.join(STANDINS, "extra", "%04d" % source["entry"], "*.bin16b3d"))[0], "rb") as f:
                same.setdefault(f.read(), []).append(source["entry"])
        groups = sorted(sorted(g) for g in same.values() if len(g) > 1)
        self.assertEqual(groups, [[2000, 3004, 3005], [2001, 3000, 3001, 3002, 3003], [2002, 3012, 3013],
                                  [2005, 3014], [3006, 3007], [3010, 3011], [3015, 3016]])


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


# --- Published formulas, written here independently of the generator -------------------------

HLG_A, HLG_B, HLG_C = 0.17883277, 0.28466892, 0.55991073
PQ_M1, PQ_M2, PQ_C1, PQ_C2, PQ_C3 = 2610 / 16384, 2523 / 4096 * 128, 3424 / 4096, 2413 / 4096 * 32, 2392 / 4096 * 32
WHITE_NITS = 203.0  # BT.2408's HDR reference white


def hlg_oetf(e):
    e = np.asarray(e, dtype=np.float64)
    return np.where(e <= 1 / 12, np.sqrt(3 * np.maximum(e, 0)), HLG_A * np.log(np.maximum(12 * e - HLG_B, 1e-12)) + HLG_C)


def hlg_inverse_oetf(v):
    v = np.asarray(v, dtype=np.float64)
    return np.where(v <= 0.5, v * v / 3, (np.exp((v - HLG_C) / HLG_A) + HLG_B) / 12)


def hlg_from_display(rgb_nits, peak=1000.0):
    """BT.2100 HLG inverse EOTF (no black lift) of BT.2020 display light."""
    rgb = np.asarray(rgb_nits, dtype=np.float64) / peak
    gamma = 1.2 + 0.42 * np.log10(peak / 1000)
    y = rgb @ np.array([0.2627, 0.6780, 0.0593])
    scene = rgb * np.maximum(y, 1e-12) ** ((1 - gamma) / gamma)
    return hlg_oetf(scene)


def hlg_to_display(signal, peak=1000.0):
    """BT.2100 HLG EOTF (no black lift) of one RGB signal, in cd/m²."""
    scene = hlg_inverse_oetf(signal)
    gamma = 1.2 + 0.42 * np.log10(peak / 1000)
    y = float(scene @ np.array([0.2627, 0.6780, 0.0593]))
    return peak * scene * max(y, 1e-12) ** (gamma - 1)


def pq_from_nits(nits):
    y = (np.asarray(nits, dtype=np.float64) / 10000) ** PQ_M1
    return ((PQ_C1 + PQ_C2 * y) / (1 + PQ_C3 * y)) ** PQ_M2


def narrow10(signal):
    return 64 + 876 * np.asarray(signal)


# The camera makers' log encodings of linear reflectance (0.18 is 18 % grey).
def slog3(x):
    x = np.asarray(x, dtype=np.float64)
    return np.where(x >= 0.01125, 420 + np.log10(np.maximum(x + 0.01, 1e-12) / 0.19) * 261.5,
                    x * (171.2102946929 - 95) / 0.01125 + 95) / 1023


def logc3(x):
    return 0.247190 * np.log10(5.555556 * x + 0.052272) + 0.385537


def logc4(x):
    a = (2 ** 18 - 16) / 117.45
    b, c = (1023 - 95) / 1023, 95 / 1023
    return (np.log2(a * x + 64) - 6) / 14 * b + c


def vlog(x):
    return 0.241514 * np.log10(x + 0.00873) + 0.598206


def log3g10(x):
    return 0.224282 * np.log10((x + 0.01) * 155.975327 + 1)


def canonlog2(x):
    return 0.24136077 * np.log10(87.099375 * x / 0.9 + 1) + 0.092864125


def canonlog3(x):
    return 0.36726845 * np.log10(14.98325 * x / 0.9 + 1) + 0.12240537


def acescct(x):
    return (np.log2(x) + 9.72) / 17.52


# Colorfront input tables that decode a camera log, with the encoding and OpenColorIO's builtin.
CAMERA_LOGS = [
    ("Slog3Sgamut3", slog3, "SONY_SLOG3-SGAMUT3_to_ACES2065-1"),
    ("Slog3Sgamut3Cine", slog3, "SONY_SLOG3-SGAMUT3.CINE_to_ACES2065-1"),
    ("Slog3BT2020", slog3, None),
    ("LogC", logc3, "ARRI_ALEXA-LOGC-EI800-AWG_to_ACES2065-1"),
    ("LogC4", logc4, None),  # OpenColorIO 2.1 has no LogC4 builtin
    ("Vlog", vlog, "PANASONIC_VLOG-VGAMUT_to_ACES2065-1"),
    ("RedLog3G10", log3g10, "RED_LOG3G10-RWG_to_ACES2065-1"),
    ("CanonLog2", canonlog2, "CANON_CLOG2-CGAMUT_to_ACES2065-1"),
    ("CanonLog3", canonlog3, "CANON_CLOG3-CGAMUT_to_ACES2065-1"),
    ("ACEScct", acescct, "ACEScct_to_ACES2065-1"),
]


def lut_set(entry):
    folder = os.path.join(STANDINS, "extra", "%04d" % entry)
    return np.fromfile(glob.glob(os.path.join(folder, "*.bin16b3d"))[0], dtype="<u2").reshape(33, 33, 33, 3)


def tetrahedral(table, rgb, edge, value=lambda t: t.astype(np.float64)):
    """A lattice (indexed [b, g, r]) at full-range fractions rgb, its entries read by value,
    interpolated as the engine and the hardware do (a grey from the diagonal alone)."""
    x = np.asarray(rgb, dtype=np.float64) * (edge - 1)
    i = np.minimum(x.astype(int), edge - 2)
    f = x - i
    at = lambda d: value(table[i[2] + d[2], i[1] + d[1], i[0] + d[0]])  # noqa: E731
    order = np.argsort(-f, kind="stable")  # axes by falling fraction
    corner = np.zeros(3, dtype=int)
    out = (1 - f[order[0]]) * at(corner)
    for k in range(3):
        corner[order[k]] = 1
        weight = f[order[k]] - (f[order[k + 1]] if k < 2 else 0.0)
        out = out + weight * at(corner)
    return out


def rgb_to_xyz(primaries, white):
    p = np.array([[x / y, 1.0, (1 - x - y) / y] for x, y in primaries]).T
    w = np.array([white[0] / white[1], 1.0, (1 - white[0] - white[1]) / white[1]])
    return p * np.linalg.solve(p, w), w


def aces2065_to_working():
    """ACES2065-1 (AP0, ACES white) to the working space's AP1 primaries with a D65 white, the
    white adapted by Bradford."""
    ap0, aces_white = rgb_to_xyz([(0.7347, 0.2653), (0.0, 1.0), (0.0001, -0.077)], (0.32168, 0.33767))
    ap1, d65 = rgb_to_xyz([(0.713, 0.293), (0.165, 0.830), (0.128, 0.044)], (0.3127, 0.3290))
    bradford = np.array([[0.8951, 0.2664, -0.1614], [-0.7502, 1.7135, 0.0367], [0.0389, -0.0685, 1.0296]])
    adapt = np.linalg.inv(bradford) @ np.diag((bradford @ d65) / (bradford @ aces_white)) @ bradford
    return np.linalg.inv(ap1) @ adapt @ ap0


class NamedLutSets(unittest.TestCase):
    """LUT sets the conversion maths has no model of, against the published formulas."""

    def test_slog3_scene_to_hlg_puts_its_reflectance_at_hlg_reference_white(self):
        import PyOpenColorIO as ocio
        peer = ocio.Config.CreateRaw().getProcessor(
            ocio.BuiltinTransform("SONY_SLOG3-SGAMUT3_to_ACES2065-1")).getDefaultCPUProcessor()
        for entry, white in [(3008, 1.0), (3009, 2.0)]:
            table = lut_set(entry)
            for reflectance in (0.18, 0.9, white):
                with self.subTest(entry=entry, reflectance=reflectance):
                    # S-Log3 is coded over the whole 10-bit range; BT.2408 scene light: the
                    # named reflectance at HLG 75 %.
                    code = slog3(reflectance)
                    np.testing.assert_allclose(peer.applyRGB([code] * 3), [reflectance] * 3, rtol=1e-3)
                    expected = narrow10(hlg_oetf(reflectance / white * hlg_inverse_oetf(0.75)))
                    got = tetrahedral(table, [code] * 3, 33) / 65535 * 1023
                    np.testing.assert_allclose(got, [expected] * 3, atol=4)
        self.assertAlmostEqual(float(narrow10(hlg_oetf(0.9 * hlg_inverse_oetf(0.75)))), 703, delta=1)

    def test_sdr_bt2020_to_hlg_keeps_its_primaries(self):
        for entry in (3015, 3016):
            table = lut_set(entry)
            for rgb in ([928, 64, 64], [64, 928, 64], [64, 64, 928], [940, 940, 940], [502, 502, 502]):
                with self.subTest(entry=entry, rgb=rgb):
                    light = np.clip((np.array(rgb) - 64) / 876, 0, None) ** 2.4 * WHITE_NITS
                    expected = narrow10(hlg_from_display(light))
                    got = tetrahedral(table, np.array(rgb) / 1023, 33) / 65535 * 1023
                    np.testing.assert_allclose(got, expected, atol=4)


def cf_table(name):
    with open(os.path.join(STANDINS, "ColorfrontEngineLUTs", name + "_v001.lut16"), "rb") as f:
        return np.frombuffer(zlib.decompress(f.read()), dtype="<i2").reshape(-1, 3)


def cf_values(codes):
    c = codes.astype(np.float64)
    return np.where(c == 0, 0.0, np.sign(c) * 10 ** ((np.abs(c) - 16000) / 3200))


# The engine's working space: its log curve (the engine's CFLog2Gamma of 8.24 working values)
# of linear light over AP1 primaries with a D65 white.
def working_to_linear(v):
    p = (np.asarray(v, dtype=np.float64) - 0.38553703) / 0.24718963
    return np.where(p > -0.9542425, 0.18 * (10 ** p - 0.052272234), 0.18 * ((p + 1.3885369) / 3.9086502 - 0.052272234))


def linear_to_working(x):
    a = np.asarray(x, dtype=np.float64) / 0.18 + 0.052272234
    return np.where(a > 0.11111111, np.log10(np.maximum(a, 1e-12)), a * 3.9086502 - 1.3885369) * 0.24718963 + 0.38553703


def cf_grey(name, x, scaled):
    """A Colorfront table along its grey diagonal at value x (working value x 0.56 when scaled)."""
    return tetrahedral(cf_table(name).reshape(65, 65, 65, 3), [x * 0.56 if scaled else x] * 3, 65, cf_values)


# TV mode's transforms between SDR and HDR take the picture between the primaries the TV tables
# meet over: BT.709 for SDR, BT.2020 for HDR and S-Log3.
TV_GAMUT_TRANSFORMS = {"TvMode2_%s_Scaled" % n for n in (
    "SdrToHdrTransformNorm", "SdrToHdrTransformRT", "HdrToSdrTransformNorm", "HdrToSdrTransformRT")}
# Tables no published formula describes: the stand-ins give back what they are looked up at.
IDENTITIES = set(make_lutset.ADJUSTMENTS) | set(make_lutset.CURVES[2:]) | set(make_lutset.TV[-2:]) \
    | set(make_lutset.TV_SCALED) - TV_GAMUT_TRANSFORMS


class Colorfront(unittest.TestCase):
    def test_the_whole_set_of_65_point_lattices(self):
        folder = os.path.join(STANDINS, "ColorfrontEngineLUTs")
        names = sorted(os.path.basename(p) for p in glob.glob(os.path.join(folder, "*.lut16")))
        self.assertEqual(names, sorted("%s_v001.lut16" % n for n in make_lutset.ALL))
        for name in ("BT709_CfLogAP1D65", "HLG_CfLogAP1D65", "CfLogAP1D65_HLG"):
            with self.subTest(table=name):
                self.assertEqual(len(cf_table(name)), 65 ** 3)

    def test_only_the_tables_without_a_published_formula_are_identities(self):
        points = make_lutset.lattice(65)
        # the identity looked up with the signal itself, and with working values x 0.56
        identities = {scale: make_lutset.codes_for(points * scale).astype(np.int32) for scale in (1.0, 1 / 0.56)}
        for name in make_lutset.ALL:
            with self.subTest(table=name):
                codes = cf_table(name).astype(np.int32)
                identity = identities[1.0 if name in make_lutset.SIGNAL_INDEXED else 1 / 0.56]
                if name in IDENTITIES:
                    np.testing.assert_array_equal(codes, identity)
                else:
                    self.assertGreater(np.abs(codes - identity).max(), 100)

    def test_camera_log_decodes_give_the_light_of_their_greys(self):
        import PyOpenColorIO as ocio
        config = ocio.Config.CreateRaw()
        for name, encode, builtin in CAMERA_LOGS:
            peer = builtin and config.getProcessor(ocio.BuiltinTransform(builtin)).getDefaultCPUProcessor()
            for reflectance in (0.18, 0.9):
                with self.subTest(table=name, reflectance=reflectance):
                    code = float(encode(reflectance))
                    light = working_to_linear(cf_grey(name + "_CfLogAP1D65", code, scaled=False))
                    np.testing.assert_allclose(light, [reflectance] * 3, rtol=0.02)
                    if peer:  # OpenColorIO's ACES2065-1 of the same code: a grey of the same light
                        np.testing.assert_allclose(light, peer.applyRGB([code] * 3), rtol=0.02)
            # colours: the camera's gamut against OpenColorIO's, in the working primaries
            for rgb in ([0.55, 0.40, 0.40], [0.40, 0.50, 0.42], [0.40, 0.40, 0.52]):
                with self.subTest(table=name, rgb=rgb):
                    if not peer:
                        continue
                    table = cf_table(name + "_CfLogAP1D65").reshape(65, 65, 65, 3)
                    light = working_to_linear(tetrahedral(table, rgb, 65, cf_values))
                    expected = aces2065_to_working() @ np.array(peer.applyRGB(rgb))
                    # within 16 codes of 10 bits in the working space's log: the lattice's
                    # interpolation of a wide gamut's matrix, not a wrong conversion
                    np.testing.assert_allclose(linear_to_working(light) * 1023, linear_to_working(expected) * 1023,
                                               atol=16)

    def test_display_signals_meet_at_reference_white(self):
        # The personality brings the picture to full range around the tables, so they see SDR,
        # HLG and PQ signals as such (1.0 nominal white); the "_Extended" spaces reach them
        # unconverted, at their narrow-range 10-bit codes.
        white = float(linear_to_working(1.0))
        hlg, pq = 0.75, float(pq_from_nits(WHITE_NITS))
        signals = [("BT709", 1.0), ("HLG", hlg), ("BT709_Extended", 940 / 1023),
                   ("HLG_Extended", float(narrow10(hlg)) / 1023), ("HLG709_Extended", float(narrow10(hlg)) / 1023)]
        for name, signal in signals + [("HDR10", pq), ("P3D65HDR", pq)]:
            with self.subTest(input=name):
                np.testing.assert_allclose(cf_grey(name + "_CfLogAP1D65", signal, scaled=False), [white] * 3,
                                           atol=0.004)
        for name, signal in signals + [("HDR1000", pq), ("P3D65PQ", pq), ("LogC", logc3(1.0)),
                                       ("Slog3Sgamut3", slog3(1.0))]:
            with self.subTest(output=name):
                got = cf_grey("CfLogAP1D65_" + name, white, scaled=True) * 1023
                np.testing.assert_allclose(got, [signal * 1023] * 3, atol=3)
        # TV mode: the personality gives the tables 100/109 of the signal and lifts what they
        # give by 1.09.
        for name, signal in [("Rec709Extended", 1.0), ("rec2020_hlg_extended", hlg), ("Rec2020PQ1000", pq)]:
            with self.subTest(tv_input=name):
                np.testing.assert_allclose(cf_grey("TvMode2_Input_" + name, signal / 1.09, scaled=False),
                                           [white] * 3, atol=0.004)
        for name, signal in [("rec709_legal", 1.0), ("rec2020_hlg_legal", hlg), ("HDR10", pq)]:
            with self.subTest(tv_output=name):
                got = cf_grey("TvMode2_Output_" + name, white, scaled=False) * 1.09 * 1023
                np.testing.assert_allclose(got, [signal * 1023] * 3, atol=3)

    def test_black_through_the_output_tables_is_the_signals_black(self):
        # Black's working value lies inside a lattice cell, where the light rises from nothing
        # and HLG, PQ and the display gammas steeply with it: the interpolation there gives
        # their black all the same (the TV tables are looked up at the working value itself).
        black = float(linear_to_working(0.0))
        for name, scaled in [("CfLogAP1D65_HLG", True), ("CfLogAP1D65_HDR1000", True), ("CfLogAP1D65_BT709", True),
                             ("CfLogAP1D65_P3D65PQ", True), ("CfLogAP1D65_HLG_Extended", True),
                             ("TvMode2_Output_rec2020_hlg_legal", False), ("TvMode2_Output_HDR10", False)]:
            with self.subTest(table=name):
                signal = cf_grey(name, black, scaled=scaled)
                expected = 64 / 1023 if name.endswith("_Extended") else 0.0
                np.testing.assert_allclose(signal * 1023, [expected * 1023] * 3, atol=0.5)

    def test_hlg_and_pq_convert_through_bt2100_display_light(self):
        for hlg in (0.38, 0.5, 0.75, 0.9):
            with self.subTest(hlg=hlg):
                pq = pq_from_nits(hlg_to_display(np.array([hlg] * 3)))
                got = cf_grey("rec2020_hlg_extended_To_rec2020_pq", hlg, scaled=False)
                np.testing.assert_allclose(got * 1023, pq * 1023, atol=3)
                back = cf_grey("rec2020_pq_To_rec2020_hlg_extended", float(pq[0]), scaled=False)
                np.testing.assert_allclose(back * 1023, [hlg * 1023] * 3, atol=3)


def primaries(name):
    xy = {"bt709": [(0.64, 0.33), (0.30, 0.60), (0.15, 0.06)],
          "bt2020": [(0.708, 0.292), (0.170, 0.797), (0.131, 0.046)]}[name]
    return rgb_to_xyz(xy, (0.3127, 0.3290))[0]


def cf_chain(signal, steps):
    """A colour through Colorfront tables one after the other, as the engine's chain looks them
    up (a scaled table at the value x 0.56). The chain's other steps are identities with the
    neutral controls, and the identity tables exact (see above)."""
    x = np.asarray(signal, dtype=np.float64)
    for name, scaled in steps:
        x = tetrahedral(cf_table(name).reshape(65, 65, 65, 3), x * 0.56 if scaled else x, 65, cf_values)
    return x


def narrow_to_full(code10):
    return (np.asarray(code10, dtype=np.float64) - 64) / 876


BARS = [np.array(bar) for bar in [(1, 1, 0), (0, 1, 1), (0, 1, 0), (1, 0, 1), (1, 0, 0), (0, 0, 1), (1, 1, 1)]]


class ColorfrontPairs(unittest.TestCase):
    """What the engine's chain of tables gives for a pair of spaces, with the neutral controls, as
    the personality brings the picture to it and back (full range; "_Extended" at its narrow
    codes; TV mode at 100/109 and back at 1.09), against the formulas."""

    # The live chain's tables for SDR to SDR ("Unity"), and TV mode's for SDR to SDR.
    LIVE_SDR = [("BT709_CfLogAP1D65_Unity", False), ("CfLogAP1D65_BT709_Extended_Unity", True)]
    TV_SDR = [("TvMode2_Input_Rec709Extended", False), ("TvMode2_SdrUnityRemapTransform_Scaled", True),
              ("TvMode2_Output_rec709_legal", False)]

    def test_75_percent_bars_keep_their_empty_channels_from_sdr_to_sdr(self):
        for mode, steps in (("Live", self.LIVE_SDR), ("TV", self.TV_SDR)):
            for bar in BARS:
                with self.subTest(mode=mode, bar=bar):
                    full = narrow_to_full(64 + bar * (721 - 64))
                    if mode == "Live":  # out: SDR Extended, its narrow-range codes
                        got = cf_chain(full, steps) * 1023
                    else:
                        got = 64 + 876 * cf_chain(full / 1.09, steps) * 1.09
                    np.testing.assert_allclose(got, 64 + bar * (721 - 64), atol=2)

    def test_tv_mode_s_log3_words_as_s_log3_puts_them(self):
        # TV mode brings every signal to the tables as narrow-range video brought to full range,
        # S-Log3 too, whose words span the whole range (black 95, 90 % reflectance 597.9).
        to_sdr = [("TvMode2_Input_Slog2020", False), ("TvMode2_HdrToSdrTransformNorm_Scaled", True),
                  ("TvMode2_Output_rec709_legal", False)]
        for reflectance in (0.0, 0.18, 0.9):
            with self.subTest(s_log3_in=reflectance):
                word = slog3(reflectance) * 1023
                got = 64 + 876 * cf_chain([narrow_to_full(word) / 1.09] * 3, to_sdr) * 1.09
                np.testing.assert_allclose(got, [64 + 876 * reflectance ** (1 / 2.4)] * 3, atol=3)
        self.assertAlmostEqual(float(64 + 876 * 0.9 ** (1 / 2.4)), 902.4, delta=0.1)
        from_sdr = [("TvMode2_Input_Rec709Extended", False), ("TvMode2_SdrToHdrTransformNorm_Scaled", True),
                    ("TvMode2_Output_Slog2020", False)]
        to_bt2020 = np.linalg.inv(primaries("bt2020")) @ primaries("bt709")
        for rgb in ([0, 0, 0], [1, 1, 1], [0.75, 0, 0], [0, 0.75, 0.75]):
            with self.subTest(sdr_in=rgb):
                light = to_bt2020 @ (np.array(rgb, dtype=np.float64) ** 2.4)
                expected = slog3(light) * 1023
                got = 64 + 876 * cf_chain(np.array(rgb) / 1.09, from_sdr) * 1.09
                np.testing.assert_allclose(got, expected, atol=3)
        self.assertAlmostEqual(float(slog3(0.0) * 1023), 95, delta=0.1)

    def test_pq_p3d65_1000_nits_out_is_limited_to_1000_cd_m2(self):
        # "PQ P3D65 1000 Nits": from PQ BT.2020 (the "Unity" pair at 1000 cd/m2) and through the
        # tables every other input meets; below the peak the signal as it came.
        peak = float(narrow10(pq_from_nits(1000.0)))
        self.assertAlmostEqual(peak, 722.6, delta=0.1)
        for steps in ([("HDR10_CfLogAP1D65_Unity", False), ("CfLogAP1D65_P3D65PQ_Unity", True)],
                      [("HDR10_CfLogAP1D65", False), ("CfLogAP1D65_P3D65PQ", True)],
                      [("HDR10_CfLogAP1D65", False), ("CfLogAP1D65_P3D65PQ_Clamp100", True)]):
            for pq, expected in ((1.0, peak), (float(pq_from_nits(4000.0)), peak),
                                 (float(pq_from_nits(WHITE_NITS)), float(narrow10(pq_from_nits(WHITE_NITS))))):
                with self.subTest(tables=steps[1][0], pq=pq):
                    got = 64 + 876 * cf_chain([pq] * 3, steps)
                    np.testing.assert_allclose(got, [expected] * 3, atol=3)


if __name__ == "__main__":
    if len(sys.argv) > 1:
        STANDINS = sys.argv.pop(1)
    unittest.main()
