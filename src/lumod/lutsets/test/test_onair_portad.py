"""What goes on air, end to end: the whole lumod beside the real portad on a simulated board with
its FPGA manager, SDI input 1 carrying a YCbCr 4:2:2 picture of grey bands over saturated
colours. The NBCU and BBC personalities with the build's stand-in LUT sets keep the levels their
tables hold (black 64, 100 % white at HLG's 75 %, 721), as the Velia engine's SDR to HLG does on
the same picture; a set's range words go to the converters as they stand ("SMPTE Full" the
64..940 video range); the Colorfront engine on its stand-in tables turns the grey bands from SDR
into HLG and PQ as numpy's BT.2100 formulas do, black at 64, and 75 % bars through every pair of
its two modes come out as the formulas give them but in the pairs the README lists; and in every
personality no sample of SDI output 2 or of the HDMI output lies
outside the video words 4..1019 (0-3 and 1020-1023 are SDI's timing references). One portad and
one lumod serve every case."""
import glob
import json
import os
import subprocess
import sys
import tempfile
import unittest

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "core", "test"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "engines", "test"))
import colorfront_pairs as pairs  # noqa: E402
import engine_peers as peers  # noqa: E402
import lumod_harness as lh  # noqa: E402
import portad_harness as ph  # noqa: E402
from test_lutsets_portad import AMF  # noqa: E402

STANDINS = os.environ.get("STANDIN_DIR", "")
WIDTH, HEIGHT = 64, 12
GREY_ROWS = 4
# The last rows: 75 % colour bars, 8 pixels (four pairs) each, two rows coded with BT.709's luma
# weights, then two with BT.2020's.
BAR_ROWS = 2
BAR_CODINGS = ("BT.709", "BT.2020")
BAR_LEVEL = 721  # 75 % in 10-bit narrow-range codes
BARS = np.array([(1, 1, 1), (1, 1, 0), (0, 1, 1), (0, 1, 0), (1, 0, 1), (1, 0, 0), (0, 0, 1), (0, 0, 0)])
BAR_NAMES = ("white", "yellow", "cyan", "green", "magenta", "red", "blue", "black")
BAR_WORDS = 64 + BARS * (BAR_LEVEL - 64)
BANDS = 16  # grey bands of 4 pixels (two pairs) each
GREYS = np.round(64 + 876 * np.arange(BANDS) / (BANDS - 1)).astype(int)  # 64 .. 940
BLACK, WHITE_SDR, WHITE_HLG = 64, 940, 721  # 10-bit; HLG's reference white is 75 % (BT.2408)
HDMI_INPUT = 101
LUT_DESIGN = 0x10922400


def working(light):
    """The Colorfront working space: the engine's log curve of linear light (1.0 white)."""
    a = light / 0.18 + 0.052272234
    return (np.log10(a) if a > 0.11111111 else a * 3.9086502 - 1.3885369) * 0.24718963 + 0.38553703


def linear(w):
    p = (w - 0.38553703) / 0.24718963
    return 0.18 * ((10 ** p if p > -0.9542425 else (p + 1.3885369) / 3.9086502) - 0.052272234)


def picture():
    """Cb, Y0, Cr, Y1 per pixel pair, rows from the top: the grey bands, then every combination
    of extreme and saturated luma and chroma words."""
    rows = []
    for _ in range(GREY_ROWS):
        y = np.repeat(GREYS, 4)
        rows.append(np.stack([np.full(WIDTH // 2, 512), y[0::2], np.full(WIDTH // 2, 512), y[1::2]], 1))
    levels = [4, 64, 512, 960, 1019]
    combos = [(cb, y, cr) for y in [4, 240, 502, 800, 1019] for cb in levels for cr in levels]
    combo_rows = HEIGHT - GREY_ROWS - BAR_ROWS * len(BAR_CODINGS)
    combos += combos[:combo_rows * WIDTH // 2 - len(combos)]
    words = np.array([[cb, y, cr, y] for cb, y, cr in combos])
    rows += list(words.reshape(combo_rows, WIDTH // 2, 4))
    for coefficients in BAR_CODINGS:
        y, cb, cr = pairs.ycbcr(BAR_WORDS, coefficients)
        bar = np.repeat(np.stack([cb, y, cr, y], 1), WIDTH // 2 // len(BARS), axis=0)
        rows += [bar] * BAR_ROWS
    return np.rint(np.stack(rows)).astype(np.uint16)  # [row][pair][Cb, Y0, Cr, Y1]


def grey_of_table(path, code10):
    """The 10-bit output of a stand-in table for a grey input, where the board's 3D unit reads
    its lattice: point k at 12-bit code 128 k, tetrahedral (along the grey diagonal, linear)."""
    table = np.fromfile(path, dtype="<u2").reshape(33, 33, 33, 3).astype(np.float64)
    p = 4.0 * code10 / 128.0
    k = min(int(p), 31)
    f = p - k
    grey = (1 - f) * table[k, k, k] + f * table[k + 1, k + 1, k + 1]
    assert np.ptp(grey) < 16, grey  # a grey output: its luma is its components' value
    return grey.mean() / 16.0 / 4.0  # 16-bit, 12-bit, 10-bit


def set_table(entry):
    return glob.glob(os.path.join(STANDINS, "extra", "%04d" % entry, "*.bin16b3d"))[0]


def constant_cube(path, rgb):
    with open(path, "w") as f:
        f.write("LUT_3D_SIZE 2\n" + ("%g %g %g\n" % rgb) * 8)


def velia(conversion):
    return {"enabled": True, "conversion": conversion, "mode": "Display Light", "method": "Max(RGB)",
            "sdrEotf": "2.4 Gamma", "clamping": "Unclamped", "implementation": "Engine",
            "hdrRef": 75, "sdrRef": 100, "hdrPeak": 1000, "gammaComp": False,
            "preKnee": 100, "preAmount": 0, "postKnee": 100, "postAmount": 0}


@unittest.skipUnless(os.path.isdir(os.path.join(STANDINS, "extra")), "STANDIN_DIR names no stand-in tables")
class OnAirBesidePortad(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory(prefix="onair-e2e-")
        cls.addClassCleanup(cls.work.cleanup)
        cls.root = os.path.join(cls.work.name, "root")
        os.makedirs(cls.root)
        dynlut = "tn_dynlut_onair_%d" % os.getpid()
        cls.portad = ph.Portad(env={"PORTAD_DYNLUT_KEY": dynlut})
        cls.portad.start()
        cls.addClassCleanup(cls.portad.__exit__)
        # lumod reads the library that portad writes and the build's stand-in sets.
        cls.lumod = lh.Lumod(rest_port=cls.portad.port, key=ph.KEY, args=["-L", cls.portad.state],
                             env={"LUMOD_DYNLUT_KEY": dynlut, "ORVU_PLATFORM_ROOT": cls.root,
                                  "LUMOD_FPGA_STATE_POLL_MS": "50",
                                  "LUMOD_COLORFRONT_LUT_DIR": os.path.join(STANDINS, "ColorfrontEngineLUTs") + "/"})
        # The stand-in sets, beside sets of the cases' own.
        cls.extra = os.path.join(cls.lumod.dir("extra"), "extra")
        os.makedirs(cls.extra)
        for folder in glob.glob(os.path.join(STANDINS, "extra", "*")):
            os.symlink(folder, os.path.join(cls.extra, os.path.basename(folder)))
        cls.manager = lh.start_fpga_manager(cls.lumod.sim, cls.root)
        cls.addClassCleanup(cls.manager.wait)
        cls.addClassCleanup(cls.manager.terminate)
        cls.addClassCleanup(cls.lumod.close)
        path = os.path.join(cls.work.name, "in.raw")
        picture().astype("<u2").tofile(path)
        cls.lumod.board("picture", "0", "ycbcr422-10", "%dx%d" % (WIDTH, HEIGHT), path)
        cls.lumod.board("input", "0", "format=10", "sourcevpid=1", "locked=1")
        cls.lumod.board("hdmi", "sink", "on")
        for entry, rgb in ((1, (1, 0, 0)), (2, (0, 0, 0))):
            cube = os.path.join(cls.work.name, "const%d_3d.cube" % entry)
            constant_cube(cube, rgb)
            cls.upload("lut_3d", entry, cube)
        amf = os.path.join(cls.work.name, "Show Look.amf")
        with open(amf, "wb") as f:
            f.write(AMF)
        cls.upload("amf", 1, amf)
        cls.lumod.start()
        assert cls.lumod.wait_output(r"feature initialize done", 60), cls.lumod.output()[-3000:]

    @classmethod
    def upload(cls, kind, entry, path):
        out = subprocess.run(["curl", "-s", "-o", "/dev/stderr", "-w", "%{http_code}", "-H", "X-API-KEY: " + ph.KEY,
                              "-F", "kind=" + kind, "-F", "entry=%d" % entry, "-F", "file=@" + path,
                              "http://127.0.0.1:%d/v2/upload" % cls.portad.port], capture_output=True, timeout=120)
        assert out.stdout == b"200", (path, out.stdout, out.stderr)

    def put(self, path, body):
        r = self.portad.request("PUT", path, body, daemon=True)
        self.assertIn(r.status, (200, 204), (path, r.body))

    def switch_to(self, mode):
        """Asks for the mode and waits until lumod has taken the configuration and portad no
        longer shows a switch under way (at once when the mode is already on: the cases share one
        lumod, in any order)."""
        seen = self.lumod.output().count("updateSystemConfig")
        current = self.portad.request("GET", "/v2/system/config", daemon=True).json().get("transformMode")
        self.put("/v2/system/config", {"transformMode": mode})
        if current != mode:
            self.assertTrue(self.lumod.wait_output(r"updateSystemConfig", 60, count=seen + 1),
                            self.lumod.output()[-3000:])

        def settled():
            status = self.portad.request("GET", "/v2/system/status", daemon=True).json()
            return status.get("transformModeChanging") is not True
        if not lh.wait_for(settled, 120):
            # Where lumod stands (its threads' stacks, or its end) goes to its output after
            # what it logged last.
            last = self.lumod.output()[-3000:]
            self.lumod.note_state("the switch to %s did not end" % mode)
            self.fail(mode + "\n" + last)

    def peek(self, reg):
        return int(self.lumod.board("peek", str(reg)).split()[-1], 0)

    # ---- the outputs -------------------------------------------------------------------------
    def sdi_output(self):
        """SDI output 2's words, [row][pair][Cb, Y0, Cr, Y1], or None while it carries another
        raster or form."""
        path = os.path.join(self.work.name, "sdi.raw")
        self.lumod.board("sdiout", "1", path)
        samples = np.fromfile(path, dtype="<u2").astype(np.int64)
        return samples.reshape(HEIGHT, WIDTH // 2, 4) if samples.size == 2 * WIDTH * HEIGHT else None

    def hdmi_output(self):
        path = os.path.join(self.work.name, "hdmi.raw")
        self.lumod.board("xpt", str(HDMI_INPUT), path)
        return np.fromfile(path, dtype="<u2").astype(np.int64)

    def steady(self, condition=lambda out: True, timeout=90):
        """SDI output 2 once two looks in a row show the same picture of the input's raster,
        the picture carried and the condition met."""
        seen = [None, None]

        def settled():
            out = self.sdi_output()
            same = (out is not None and seen[0] is not None and np.array_equal(out, seen[0])
                    and np.ptp(out) > 200 and condition(out))
            seen[:] = [out, out]
            return same
        lh.wait_for(settled, timeout, step=0.3)
        self.assertIsNotNone(seen[1], "no picture of the input's raster\n" + self.lumod.output()[-3000:])
        return seen[1]

    def grey_luma(self, out):
        """The luma of each grey band: the mean of its four words of Y."""
        y = out[:GREY_ROWS, :, [1, 3]].reshape(GREY_ROWS, BANDS, 4)
        return y.mean(axis=(0, 2))

    def assertVideoWords(self, out, what):
        # After a switch the HDMI output can still be dark for a moment once SDI output 2 has
        # settled (seen on a loaded machine): its picture is waited for, with a deadline.
        looks = [None]

        def carried():
            looks[0] = self.hdmi_output()
            return looks[0].size > 0 and np.ptp(looks[0]) > 200
        lh.wait_for(carried, 20, step=0.3)
        hdmi = looks[0]
        self.assertGreater(hdmi.size, 0, what + ": nothing at the HDMI output")
        self.assertGreater(np.ptp(hdmi), 200, what + ": no picture at the HDMI output")
        for name, samples, low, high in (("SDI output 2", out, 4, 1019), ("HDMI", hdmi, 16, 4076)):
            self.assertGreaterEqual(int(samples.min()), low, "%s: %s" % (what, name))
            self.assertLessEqual(int(samples.max()), high, "%s: %s" % (what, name))

    # ---- the LUT sets' levels ------------------------------------------------------------------
    def lut_set_on_air(self, mode, resource, entry):
        self.switch_to(mode)
        stage = {"enabled": True, "dynamic": False, "libraryEntry": entry}
        off = {"enabled": False, "dynamic": False, "libraryEntry": 0}
        self.put(resource, {"lut1d_1": off, "m3x3_2": off, "lut3d_1": stage})
        table = set_table(entry)
        with open(table, "rb") as f:
            wanted = f.read()
        latched = os.path.join(self.work.name, "latched.bin")

        def latched_set():
            self.lumod.board("lut", "8", latched)
            with open(latched, "rb") as f:
                return f.read() == wanted
        self.assertTrue(lh.wait_for(latched_set, 90), mode + ": the set never latched\n" + self.lumod.output()[-3000:])
        expected = np.array([grey_of_table(table, c) for c in GREYS])
        # The grey bands as the table holds them: on a converter left scaling around the table
        # the black band reads 70 and white 708.
        out = self.steady(lambda o: np.abs(self.grey_luma(o) - expected).max() <= 2)
        luma = self.grey_luma(out)
        self.assertLessEqual(np.abs(luma - expected).max(), 2, "%s: bands %s, table %s" % (mode, luma, expected))
        self.assertLessEqual(abs(luma[0] - BLACK), 1, "%s: black %s" % (mode, luma[0]))
        self.assertLessEqual(abs(luma[-1] - WHITE_HLG), 3, "%s: 100 %% white %s" % (mode, luma[-1]))
        # Grey stays grey.
        chroma = out[:GREY_ROWS, :, [0, 2]]
        self.assertLessEqual(int(np.abs(chroma - 512).max()), 1, mode)
        self.assertVideoWords(out, mode)
        return luma

    def test_lut_sets_keep_their_tables_levels_as_the_velia_engine_does(self):
        nbcu = self.lut_set_on_air("NBC", "/v2/nbcConfig", 2000)
        bbc = self.lut_set_on_air("BBC", "/v2/bbcConfig", 3000)

        # The Velia engine's SDR to HLG on the same picture.
        self.put("/v2/veliaConfig", {"conversion": "SDR to HLG"})
        self.put("/v2/veliaConfig", velia("SDR to HLG"))
        self.switch_to("VELIA")
        self.assertTrue(lh.wait_for(lambda: self.peek(50) != LUT_DESIGN, 120), self.lumod.output()[-3000:])
        out = self.steady(lambda o: abs(self.grey_luma(o)[0] - BLACK) <= 1, timeout=120)
        engine = self.grey_luma(out)
        self.assertLessEqual(abs(engine[0] - BLACK), 1, "engine black %s" % engine[0])
        self.assertLessEqual(abs(engine[-1] - WHITE_HLG), 3, "engine 100 %% white %s" % engine[-1])
        for name, luma in (("NBCU", nbcu), ("BBC", bbc)):
            self.assertLessEqual(abs(luma[0] - engine[0]), 1, name)
            self.assertLessEqual(abs(luma[-1] - engine[-1]), 3, name)
        self.assertVideoWords(out, "Velia engine")

    def constant_set(self, entry, rgb_range, code10):
        """A BBC set of its own in place of the stand-in: a table holding one grey, the 10-bit
        code on the 16-bit scale, and its range word on both sides."""
        folder = os.path.join(self.extra, "%04d" % entry)
        if os.path.islink(folder):
            os.unlink(folder)
        os.makedirs(folder, exist_ok=True)
        np.full(33 * 33 * 33 * 3, round(code10 * 64.0), dtype="<u2").tofile(os.path.join(folder, "grey.bin16b3d"))
        io = {"input colorimetry": "BT.709", "input rgbRange": rgb_range, "input transfer": "SDR",
              "output colorimetry": "BT.709", "output rgbRange": rgb_range, "output transfer": "SDR"}
        with open(os.path.join(folder, "iosetup.json"), "w") as f:
            json.dump(io, f)

    def test_a_sets_range_words_as_they_stand(self):
        # "SMPTE Full" is the 64..940 video range: its table's codes go on air as they are;
        # "SMPTE Narrow" is the full range, brought onto 64..940 on the way out.
        rows = [(3013, "SMPTE Full", 64, 64), (3014, "SMPTE Full", 940, 940),
                (3015, "SMPTE Narrow", 0, 64), (3016, "SMPTE Narrow", 1023, 940)]
        for entry, words, code, _ in rows:
            self.constant_set(entry, words, code)
        self.switch_to("BBC")
        off = {"enabled": False, "dynamic": False, "libraryEntry": 0}
        for entry, words, code, luma in rows:
            with self.subTest(range=words, table=code):
                stage = {"enabled": True, "dynamic": False, "libraryEntry": entry}
                self.put("/v2/bbcConfig", {"lut1d_1": off, "m3x3_2": off, "lut3d_1": stage})
                out = self.steady(lambda o: abs(int(np.median(o[:, :, [1, 3]])) - luma) <= 1, timeout=60)
                y, c = out[:, :, [1, 3]], out[:, :, [0, 2]]
                self.assertLessEqual(int(np.abs(y - luma).max()), 1, "Y %s" % np.unique(y))
                self.assertLessEqual(int(np.abs(c - 512).max()), 1, "Cb/Cr %s" % np.unique(c))

    # ---- the Colorfront engine on its stand-in tables -------------------------------------------
    def test_colorfront_sdr_to_hlg_and_pq_on_a_grey_scale(self):
        sdr = (GREYS - 64) / 876.0
        # BT.2408: SDR white is HDR reference white, 203 cd/m2, an SDR grey's display light its
        # full-range signal to the power 2.4 of that; HLG on a 1000 cd/m2 display (system gamma
        # 1.2). Light relative to that white, full-range signals, as the personality brings
        # them to the 3D LUT and back.
        def hlg(light):
            return peers.hlg_oetf((light * 203.0 / 1000.0) ** (1 / 1.2))

        def pq(light):
            return peers.pq_inverse(light * 203.0)

        def in_lattice(conversion, edge_scale):
            """The conversion as the engine's tables hold it for greys: interpolated linearly in
            the working value between the lattice points above black (lattice point k at working
            value k / edge_scale), and from black to the first of them. In the working curve's
            linear toe (below about 2 cd/m2) a cell spans a large part of HLG's and PQ's rise."""
            points = np.arange(np.floor(working(0.0) * edge_scale) + 1, 65) / edge_scale
            at = np.concatenate([[working(0.0)], points])
            held = conversion(np.concatenate([[0.0], [linear(w) for w in points]]))
            return lambda s: np.interp([working(v) for v in np.asarray(s) ** 2.4], at, held)

        def on_air(grey, gain=1.0):
            """The bands' luma: the greys as the card's 33-point cube holds them (point k at
            12-bit code 128 k), which the picture reaches at 1/gain of its signal in TV mode."""
            at = 128 * np.arange(33) / 4095
            return 64 + 876 * np.interp(sdr / gain, at, grey(at * gain))
        # The live chain looks its output table up at working value x 0.56, TV mode at the value.
        cases = [("Live", "SDR BT.709 100 Nits", "HLG BT.2100", hlg, on_air(in_lattice(hlg, 64 * 0.56))),
                 ("Live", "SDR BT.709 100 Nits", "PQ BT.2020 1000 Nits", pq, on_air(in_lattice(pq, 64 * 0.56))),
                 ("TV", "SDR BT.709", "HLG BT.2020", hlg, on_air(in_lattice(hlg, 64), 1.09))]
        self.switch_to("COLORFRONT")
        for mode, into, out_of, conversion, expected in cases:
            with self.subTest(mode=mode, output=out_of):
                self.colorfront(mode, into, out_of)
                out = self.steady(lambda o: np.abs(self.grey_luma(o) - expected).max() <= 2, timeout=120)
                luma = self.grey_luma(out)
                self.assertLessEqual(abs(luma[0] - BLACK), 2, "black %s" % luma[0])
                self.assertLessEqual(np.abs(luma - expected).max(), 2, "bands %s, peer %s" % (luma, expected))
                # Above the toe's first cells, the conversion itself.
                direct = 64 + 876 * conversion(sdr ** 2.4)
                self.assertLessEqual(np.abs(luma - direct)[sdr >= 0.1].max(), 3, "bands %s, peer %s" % (luma, direct))
                self.assertLessEqual(int(np.abs(out[:GREY_ROWS, :, [0, 2]] - 512).max()), 2)

    def colorfront(self, mode, into, out_of, **settings):
        """The pair on the "Default" engine, with the mode's plain settings but those given."""
        key = "liveMode" if mode == "Live" else "tvMode"
        self.put("/v2/colorfrontConfig", {"enabled": True, "mode": mode, key: dict(
            pairs.members(mode, "-"), engine="Default", inDynRangeGamut=into, outDynRangeGamut=out_of, **settings)})

    def bars_on_air(self, out, coded="BT.709", read="BT.709"):
        """The narrow-range R, G, B words of each bar of the rows coded with one colorimetry's
        luma weights: the mean of its middle pairs, back from Y'CbCr of another's."""
        first = HEIGHT - BAR_ROWS * (len(BAR_CODINGS) - BAR_CODINGS.index(coded))
        words = out[first:first + BAR_ROWS].reshape(BAR_ROWS, len(BARS), -1, 4)[:, :, 1:-1]
        cb, y0, cr, y1 = (words[..., i].mean(axis=(0, 2)) for i in range(4))
        return pairs.rgb_of((y0 + y1) / 2, cb, cr, read)

    def test_colorfront_bars_and_the_levels_of_named_spaces(self):
        self.switch_to("COLORFRONT")
        # Pairs that keep BT.709's primaries give every channel back, the empty ones at black.
        bars = BAR_WORDS
        for mode, into, out_of in (("Live", "SDR BT.709 100 Nits", "SDR Extended BT.709"),
                                   ("TV", "SDR BT.709", "SDR BT.709")):
            with self.subTest(mode=mode, output=out_of):
                self.colorfront(mode, into, out_of)
                out = self.steady(lambda o: np.abs(self.bars_on_air(o) - bars).max() <= 4, timeout=120)
                got = self.bars_on_air(out)
                self.assertLessEqual(np.abs(got - bars).max(), 4, "bars %s" % np.round(got, 1).tolist())

        # The grey bands through spaces whose levels the formulas give: S-Log3's words span the
        # whole range (black 95; 100 % reflectance is SDR white and 90 % SDR 902.7) and come to
        # TV mode as video like any other; "PQ P3D65 1000 Nits" holds no more than 1000 cd/m2.
        def s_log3_light(word):
            x = word / 1023
            return np.where(x >= 171.2102946929 / 1023, 10 ** ((word - 420) / 261.5) * 0.19 - 0.01,
                            (word - 95) * 0.01125 / (171.2102946929 - 95))

        def s_log3_word(light):
            return np.where(light >= 0.01125, 420 + np.log10((light + 0.01) / 0.19) * 261.5,
                            light * (171.2102946929 - 95) / 0.01125 + 95)

        sdr = (GREYS - 64) / 876.0
        pq_nits = peers.pq_eotf(sdr)
        # Each case: the bands' light (1.0 white) and the formula's output.
        cases = [("TV", "Sony SLog3 BT.2020", "SDR BT.709", s_log3_light(GREYS),
                  np.minimum(64 + 876 * np.maximum(s_log3_light(GREYS), 0) ** (1 / 2.4), 1019)),
                 ("TV", "SDR BT.709", "Sony SLog3 BT.2020", sdr ** 2.4, s_log3_word(sdr ** 2.4)),
                 ("Live", "PQ BT.2020 1000 Nits", "PQ P3D65 1000 Nits", pq_nits / 203.0,
                  64 + 876 * peers.pq_inverse(np.minimum(pq_nits, 1000.0)))]
        self.assertAlmostEqual(float(64 + 876 * 0.9 ** (1 / 2.4)), 902.4, delta=0.1)
        self.assertAlmostEqual(float(cases[1][4][0]), 95.0, delta=0.1)
        self.assertAlmostEqual(float(cases[2][4][-1]), 722.6, delta=0.1)
        for mode, into, out_of, light, expected in cases:
            with self.subTest(mode=mode, input=into, output=out_of):
                self.colorfront(mode, into, out_of)
                # Black, and the bands above the working space's coarse toe cells (2 cd/m2 and
                # up in Live mode), where the darkest greys come out darker than the curve.
                kept = (light >= 0.01) | (np.arange(BANDS) == 0)
                out = self.steady(lambda o: np.abs(self.grey_luma(o) - expected)[kept].max() <= 3, timeout=120)
                luma = self.grey_luma(out)
                self.assertLessEqual(np.abs(luma - expected)[kept].max(), 3, "bands %s, formula %s" % (luma, expected))

    def colorfront_on_air(self, mode, into, out_of, setting):
        """SDI output 2 once the engine's table for the pair is on the card (lumod logs the
        time it took once the table is sent) and two looks in a row agree."""
        rendered = self.lumod.output().count("Time Elapsed")
        self.colorfront(mode, into, out_of, **pairs.members(mode, setting))
        self.assertTrue(self.lumod.wait_output(r"Time Elapsed", 60, count=rendered + 1), self.lumod.output()[-3000:])
        looks = [None]

        def agreed():
            out, looks[0] = looks[0], self.sdi_output()
            return out is not None and looks[0] is not None and np.array_equal(out, looks[0])
        self.assertTrue(lh.wait_for(agreed, 60, step=0.05), "%s %s -> %s never steady" % (mode, into, out_of))
        return looks[0]

    def test_colorfront_pairs_off_their_formulas_are_the_readmes_list(self):
        # 75 % bars through every pair of both modes (and each setting that chooses other tables
        # for an output), coded with the input's luma weights and read with the output's,
        # against the formulas (the bars whose colour the output's gamut holds): a pair whose
        # worst channel is more than 4 codes off is in the README's list with that figure
        # (within 3 codes), and no other is.
        self.switch_to("COLORFRONT")
        listed = pairs.readme_lifts()
        self.assertTrue(set(listed) <= set(pairs.pairs()), set(listed) - set(pairs.pairs()))
        worst = {}
        for mode, into, out_of, setting in pairs.pairs():
            src, dst = (side[name] for side, name in zip(pairs.MODES[mode], (into, out_of)))
            out = self.colorfront_on_air(mode, into, out_of, setting)
            due, held = pairs.due(mode, into, out_of, setting, BAR_WORDS)
            off = (self.bars_on_air(out, src.coefficients, dst.coefficients) - due) * held[:, None]
            bar, channel = np.unravel_index(np.argmax(np.abs(off)), off.shape)
            worst[mode, into, out_of, setting] = (int(np.rint(off[bar, channel])),
                                                  "%s's %s" % (BAR_NAMES[bar], "RGB"[channel]))
        lifting = {p: w for p, w in worst.items() if abs(w[0]) > 4}
        table = "\n".join("| %s | %s | %s | %s | %+d | %s |" % (p + w) for p, w in sorted(lifting.items()))
        wrong = [p for p in worst if (p in listed and abs(worst[p][0] - listed[p]) > 3)
                 or (p not in listed and p in lifting)]
        self.assertFalse(wrong, "not as the README lists them: %s\nthe pairs more than 4 codes off on air:\n%s"
                         % (wrong, table))

    # ---- no timing words in any personality -----------------------------------------------------
    def test_no_personality_puts_timing_words_on_its_outputs(self):
        # The LUT personality on the full range, a 3D LUT to full-scale red and one to black:
        # the words the table asks for lie past the video words.
        self.switch_to("LUT")
        off = {"enabled": False, "dynamic": False, "libraryEntry": 0}
        stages = {name: off for name in ("lut1d_1", "m3x3_2", "lut1d_2", "lut1d_3", "m3x3_3", "lut1d_4")}
        stages.update({"inRange": "SMPTEFull", "outRange": "SMPTEFull", "inColorimetry": "BT.709",
                       "outColorimetry": "BT.709", "transferCharacteristic": "SDR"})
        for entry, extreme in ((1, lambda o: o[GREY_ROWS:, :, 2].max() == 1019),
                               (2, lambda o: o[GREY_ROWS:, :, [1, 3]].min() == 4)):
            stages["lut3d_1"] = {"enabled": True, "dynamic": False, "libraryEntry": entry}
            self.put("/v2/pipelineStages", stages)
            out = self.sdi_output_when(extreme)
            self.assertVideoWords(out, "LUT, 3D entry %d" % entry)

        # (The NBCU, BBC and Velia personalities are looked at in the levels' case.)
        self.put("/v2/acesConfig", {"enabled": True, "amfLibraryEntry": 1, "enableArriWVOLogC4Decoder": False})
        self.switch_to("ACES")
        self.assertVideoWords(self.steady(timeout=60), "ACES")

        self.switch_to("COLORFRONT")
        self.assertTrue(self.lumod.wait_output(r"Initialize COLORFRONT device", 60), self.lumod.output()[-3000:])
        self.put("/v2/colorfrontConfig", {"enabled": True, "mode": "Live", "liveMode": {
            "engine": "Default", "inDynRangeGamut": "SDR BT.709 100 Nits", "outDynRangeGamut": "HLG BT.2100"}})
        self.assertVideoWords(self.steady(timeout=120), "Colorfront")

    def sdi_output_when(self, condition):
        """SDI output 2 once the condition holds (the picture the case looks for is on air)."""
        seen = [None]

        def met():
            seen[0] = self.sdi_output()
            return seen[0] is not None and condition(seen[0])
        lh.wait_for(met, 60, step=0.3)
        self.assertIsNotNone(seen[0], "no picture of the input's raster\n" + self.lumod.output()[-3000:])
        return seen[0]


if __name__ == "__main__":
    unittest.main()
