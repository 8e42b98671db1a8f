"""The Colorfront and Velia personalities end to end: lumod (with stand-ins for the preview and
playout) beside the real portad on a simulated board with its FPGA manager. An RGB picture on
SDI input 1 goes through the input converter into the 3D LUT; the pictures before the LUT
(input crosspoint 118) and after it (the mixer's background input, 86) are read from the
board and compared with numpy and OpenColorIO applying the same conversion."""
import os
import re
import sys
import tempfile
import unittest

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "core", "test"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "engines", "test"))
import lumod_harness as lh  # noqa: E402
import portad_harness as ph  # noqa: E402
import engine_peers as peers  # noqa: E402

LUT_IN, LUT_OUT = 118, 86
WIDTH, HEIGHT = 64, 24


def test_picture():
    """Ramps of each component and of grey, and patches, as 12-bit R, G, B codes."""
    x = np.linspace(0, 4095, WIDTH)
    rows = []
    for y in range(HEIGHT):
        band = y // 4
        if band == 0:
            rgb = np.stack([x, x, x], axis=1)
        elif band < 4:
            rgb = np.zeros((WIDTH, 3))
            rgb[:, band - 1] = x
            rgb[:, band % 3] = 2048
        else:
            rng = np.random.default_rng(y)
            rgb = rng.uniform(256, 3760, (WIDTH, 3))
        rows.append(rgb)
    return np.rint(np.stack(rows)).astype(np.uint16)


def tetrahedral(cube, codes):
    """The board's 3D LUT: lattice point k at code 128 k, tetrahedral in double, round(v / 16).
    cube: (33, 33, 33, 3) indexed [b, g, r]; codes: (n, 3) 12-bit R, G, B."""
    p = codes.astype(np.float64) / 128.0
    base = np.minimum(np.floor(p).astype(int), 31)
    frac = p - base
    # The tetrahedron: walk from the base corner along the axes in order of falling fraction.
    order = np.argsort(-frac, axis=1, kind="stable")
    f = np.take_along_axis(frac, order, axis=1)
    rows = np.arange(len(codes))
    corner = base.copy()

    def at(c):
        return cube[c[:, 2], c[:, 1], c[:, 0]].astype(np.float64)

    out = at(corner) * (1 - f[:, 0:1])
    for step in range(3):
        corner[rows, order[:, step]] += 1
        weight = f[:, step] - (f[:, step + 1] if step < 2 else 0)
        out += at(corner) * weight[:, None]
    return np.clip(np.floor(out / 16 + 0.5), 0, 4095)


def legal_to_full(x):
    return (1023 * x - 64) / 876


def full_to_legal(x):
    return (876 * x + 64) / 1023


class EnginesBesidePortad(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.portad = ph.Portad().start()
        cls.work = tempfile.TemporaryDirectory(prefix="engines-e2e-")
        cls.root = os.path.join(cls.work.name, "root")
        os.makedirs(cls.root)
        cls.lumod = lh.Lumod(rest_port=cls.portad.port, key=ph.KEY,
                             env={"ORVU_PLATFORM_ROOT": cls.root,
                                  "LUMOD_COLORFRONT_LUT_DIR": os.path.join(cls.work.name, "no-set"),
                                  "LUMOD_FPGA_STATE_POLL_MS": "50"})
        cls.manager = lh.start_fpga_manager(cls.lumod.sim, cls.root)
        cls.picture = test_picture()
        path = os.path.join(cls.work.name, "in.raw")
        cls.picture.astype("<u2").tofile(path)
        # 1080p25 with a payload identifier of RGB 4:4:4, full range, BT.709, SDR: both
        # converters stay at unity.
        cls.board("input", "0", "format=10", "vpida=0x89C50201")
        cls.board("picture", "0", "rgb444-12", "%dx%d" % (WIDTH, HEIGHT), path)
        cls.lumod.start()
        assert cls.lumod.wait_output(r"feature initialize done"), cls.lumod.output()

    @classmethod
    def tearDownClass(cls):
        cls.lumod.close()
        cls.manager.terminate()
        cls.manager.wait()
        cls.portad.__exit__(None, None, None)
        cls.work.cleanup()

    @classmethod
    def board(cls, *args):
        return cls.lumod.board(*args)

    def crosspoint(self, number):
        path = os.path.join(self.work.name, "xpt%d.raw" % number)
        self.board("xpt", str(number), path)
        return np.fromfile(path, dtype="<u2").astype(np.int64).reshape(HEIGHT, WIDTH, 3)

    def peek(self, reg):
        return int(self.board("peek", str(reg)).split()[-1], 0)

    def put(self, path, body):
        r = self.portad.request("PUT", path, body, daemon=True)
        self.assertIn(r.status, (200, 204), (path, r.body))

    def transform(self, path, body, count_before):
        """PUTs a configuration and waits until the personality has applied it."""
        self.put(path, body)
        self.assertTrue(self.lumod.wait_output(r"Time Elapsed", 60, count=count_before + 1),
                        self.lumod.output()[-3000:])
        # A design change runs the whole set-up once more before the routing is back.
        self.settled()

    def elapsed(self):
        return self.lumod.output().count("Time Elapsed")

    def settled(self):
        """Waits until the personality has logged no transform for a second."""
        seen = [-1]

        def quiet():
            now = self.elapsed()
            done = now == seen[0]
            seen[0] = now
            return done
        self.assertTrue(lh.wait_for(quiet, 60, step=1.0))

    def lut_pictures(self):
        """The pictures at the 3D LUT's input and output once its input carries the SDI picture
        again: after a design change a loaded machine may still be routing a while after the
        transform has settled."""
        seen = []

        def carried():
            lut_in = self.crosspoint(LUT_IN)
            seen[:] = [lut_in]
            return np.ptp(lut_in) > 3000
        lh.wait_for(carried, 60, step=0.5)
        return seen[0], self.crosspoint(LUT_OUT)

    def personality(self, mode, line):
        self.put("/v2/system/config", {"transformMode": mode})
        self.assertTrue(self.lumod.wait_output(line, 60), self.lumod.output()[-3000:])
        self.assertTrue(self.lumod.wait_output(r"Time Elapsed", 60), self.lumod.output()[-3000:])
        self.settled()

    # ---- Colorfront ------------------------------------------------------------------------

    def test_colorfront(self):
        self.personality("COLORFRONT", r"Initialize COLORFRONT device")
        # The configured folder holds no table: the engine prints one line for each on standard
        # output, each whole and before the version line it logs once it has looked for all,
        # down to the last one it looks for.
        out = self.lumod.output()
        version = out.index("CF Version")
        folder = os.path.join(self.work.name, "no-set")
        lines = list(re.finditer(r"(?m)^%s.*$" % re.escape(folder), out))
        self.assertGreater(len(lines), 50)
        for m in lines:
            self.assertRegex(m.group(0), r"^\S+\.lut16 not found$")
            self.assertLess(m.start(), version, m.group(0))
        self.assertTrue(lines[-1].group(0).endswith("/TvMode2_DownColorfulness_Scaled_v000.lut16 not found"),
                        lines[-1].group(0))
        live = {"enabled": True, "mode": "Live",
                "liveMode": {"engine": "Default", "inDynRangeGamut": "SDR BT.709 100 Nits",
                             "outDynRangeGamut": "SDR BT.709 100 Nits"}}
        self.transform("/v2/colorfrontConfig", live, self.elapsed())
        lut_in, lut_out = self.lut_pictures()
        self.assertGreater(np.ptp(lut_in), 3000, self.lumod.output()[-6000:])
        # The rendered identity (2048 k): the LUT gives its input back.
        self.assertLessEqual(np.abs(lut_out - lut_in).max(), 1)
        self.assertIn("preview delayed 200", self.lumod.output())
        self.assertIn("text luma scale 1", self.lumod.output())

        # TV mode needs tables of the set, and the configured folder has none: the identity
        # cube and an error, not black.
        tv = {"enabled": True, "mode": "TV",
              "tvMode": {"engine": "Default", "inDynRangeGamut": "PQ BT.2020",
                         "outDynRangeGamut": "SDR BT.709", "clampToLegal": True}}
        self.transform("/v2/colorfrontConfig", tv, self.elapsed())
        self.assertIn("loading the identity cube", self.lumod.output())
        self.assertIn("text luma scale 0.92", self.lumod.output())
        lut_in, lut_out = self.lut_pictures()
        self.assertLessEqual(np.abs(lut_out - lut_in).max(), 1)
        self.assertTrue(self.lumod.wait_output(r"pipeline text: < Range/Gamut In:   PQ BT\.2020"))

    # ---- Velia -----------------------------------------------------------------------------

    def velia(self, conversion, implementation="Render", enabled=True):
        return {"enabled": enabled, "conversion": conversion, "mode": "Display Light",
                "method": "Max(RGB)", "sdrEotf": "2.4 Gamma", "clamping": "Unclamped",
                "implementation": implementation, "hdrRef": 75, "sdrRef": 100, "hdrPeak": 1000,
                "preKnee": 100, "postKnee": 100, "preAmount": 0, "postAmount": 0}

    def check_render(self, expected_full, tolerance_codes):
        """The LUT's output against expected_full(full-range RGB in) -> full-range RGB out, on
        narrow-range samples of the LUT's input; within the error that a 33-point bake of the
        same function shows plus tolerance_codes."""
        lut_in, lut_out = self.lut_pictures()
        codes = lut_in.reshape(-1, 3)
        # Samples in lattice cells whose corners all lie in the narrow range (points 3 to 29):
        # sub-blacks and super-whites are the model's own business.
        keep = np.all((codes >= 384) & (codes <= 3712), axis=1)
        self.assertGreater(keep.sum(), 150, (self.portad.request("GET", "/v2/sdiInputStatus", daemon=True).body, codes[::97]))
        # The cube holds 16-bit codes: what lies beyond them is clipped.
        direct = np.clip(full_to_legal(expected_full(legal_to_full(codes[keep] / 4096.0))) * 65535, 0, 65535) / 16
        k = np.arange(33) / 32.0
        lattice = np.stack(np.meshgrid(k, k, k, indexing="ij"), axis=-1)[..., ::-1].reshape(-1, 3)
        baked = np.clip(np.trunc(65535 * full_to_legal(expected_full(legal_to_full(lattice)))), 0, 65535)
        baked_out = tetrahedral(baked.reshape(33, 33, 33, 3), codes[keep])
        interpolation = np.abs(baked_out - direct).max()
        got = lut_out.reshape(-1, 3)[keep]
        sys.stderr.write("board vs direct %.2f codes, 33-point bake vs direct %.2f codes, board vs bake %.2f\n"
                         % (np.abs(got - direct).max(), interpolation, np.abs(got - baked_out).max()))
        # The board's cube is the peer's own bake, up to the model's rounding.
        self.assertLessEqual(np.abs(got - baked_out).max(), tolerance_codes)
        self.assertLessEqual(np.abs(got - direct).max(), interpolation + tolerance_codes,
                             "interpolation error of the bake: %.2f codes" % interpolation)
        return interpolation

    def test_velia(self):
        # Stored before the switch, a conversion on engine build 3: the switch loads that one
        # design, and only it.
        self.put("/v2/veliaConfig", self.velia("HLG to SDR", implementation="Engine"))
        loads = len(re.findall(r"load bitfile \S+\.sbt", self.lumod.output()))
        self.personality("VELIA", r"Initialize VELIA device")
        self.assertTrue(lh.wait_for(lambda: self.peek(50) == 0x10922403, 60), self.lumod.output()[-3000:])
        self.settled()
        images = re.findall(r"load bitfile (\S+\.sbt)", self.lumod.output())[loads:]
        self.assertEqual(images, ["tavo_ve_cfg3.sbt"])

        # HLG to PQ on the render path: OpenColorIO's HLG-1000 display inverted, then PQ.
        to_xyz = peers.processor("DISPLAY - CIE-XYZ-D65_to_REC.2100-HLG-1000nit", inverse=True)
        to_pq = peers.processor("DISPLAY - CIE-XYZ-D65_to_REC.2100-PQ")

        def hlg_to_pq(rgb):
            return np.array([peers.apply(to_pq, peers.apply(to_xyz, v)) for v in rgb])

        # And from the BT.2100 formulas: the HLG display at 1000 cd/m², its light in PQ.
        def hlg_to_pq_numpy(rgb):
            return np.array([peers.pq_inverse(peers.hlg_eotf(np.clip(v, 0, None), 1000.0)) for v in rgb])

        self.transform("/v2/veliaConfig", self.velia("HLG to PQ"), self.elapsed())
        self.assertEqual(self.peek(50), 0x10922400)
        self.check_render(hlg_to_pq, 4)
        self.check_render(hlg_to_pq_numpy, 4)

        # HLG to SDR from the BT.2100 formulas: the HLG display at 1000 cd/m², reference white
        # (75 %, 203 cd/m²) to SDR white, BT.2020 to BT.709, the 2.4 gamma of the SDR display.
        m = peers.conversion("bt2020", "bt709")

        def hlg_to_sdr(rgb):
            out = []
            for v in rgb:
                nits = np.array(peers.hlg_eotf(np.clip(v, 0, None), 1000.0))
                ref = peers.hlg_eotf([0.75, 0.75, 0.75], 1000.0)[0]
                lin = m @ (nits / ref)
                out.append(np.sign(lin) * np.abs(lin) ** (1 / 2.4))
            return np.array(out)

        self.transform("/v2/veliaConfig", self.velia("HLG to SDR"), self.elapsed())
        self.check_render(hlg_to_sdr, 4)

        # Disabled on the render path: the identity.
        self.transform("/v2/veliaConfig", self.velia("HLG to SDR", enabled=False), self.elapsed())
        lut_in, lut_out = self.lut_pictures()
        self.assertLessEqual(np.abs(lut_out - lut_in).max(), 1)

        # The engine in display light: the board loads engine build 3 and reports it, and the
        # flags word carries direction 0 and mode 0; disabled, direction 15.
        before = self.elapsed()
        self.put("/v2/veliaConfig", self.velia("HLG to SDR", implementation="Engine"))
        self.assertTrue(lh.wait_for(lambda: self.peek(50) == 0x10922403, 60), self.lumod.output()[-3000:])
        self.assertTrue(self.lumod.wait_output(r"Time Elapsed", 60, count=before + 2))
        with open(os.path.join(self.root, "sys/class/fpga_manager/fpga0/firmware")) as f:
            self.assertEqual(f.read().strip(), "tavo_ve_cfg3.sbt")
        self.assertEqual((self.peek(5895) >> 20) & 0xFF, 0)
        self.transform("/v2/veliaConfig", self.velia("HLG to SDR", "Engine", enabled=False), self.elapsed())
        self.assertEqual((self.peek(5895) >> 20) & 0xF, 15)


if __name__ == "__main__":
    unittest.main()
