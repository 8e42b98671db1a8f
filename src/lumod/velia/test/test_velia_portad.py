"""The Velia personality end to end: the whole lumod (personality, preview and playout) beside
the real portad on a simulated board with its FPGA manager. An RGB picture on SDI input 1 goes
through the conversion to SDI output 2, on an engine design ("Engine") and as a rendered cube on
the 3D-LUT design ("Render"); RGB-triplet requests under "Engine" play a colour, predict it and
measure it."""
import asyncio
import json
import os
import re
import sys
import tempfile
import unittest

import numpy as np
import websockets

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "core", "test"))
import lumod_harness as lh  # noqa: E402
import portad_harness as ph  # noqa: E402

WIDTH, HEIGHT = 1920, 1080  # 1080p25 on SDI input 1
LUT_DESIGN = 0x10922400
# Codes of 10 bits between the engine's picture and the rendered cube's (whose 33-point
# lattice interpolates), and codes of 12 bits between a triplet's prediction and measurement.
ENGINE_BOUND = 2
TRIPLET_BOUND = 2


# The cube's lattice points inside the narrow range (point k at code 128 k, k = 2 to 29), each
# followed by its six neighbours one 10-bit code off in one component.
POINTS = np.arange(2, 30) * 128
NEIGHBOURS = 6
STEP = 4


def lattice():
    b, g, r = np.meshgrid(POINTS, POINTS, POINTS, indexing="ij")
    points = np.stack([r.ravel(), g.ravel(), b.ravel()], axis=1)
    groups = [points]
    for n in range(NEIGHBOURS):
        shifted = points.copy()
        shifted[:, n // 2] += STEP if n % 2 else -STEP
        groups.append(shifted)
    return np.stack(groups, axis=1).reshape(-1, 3)  # point, its neighbours, next point, ...


def picture():
    """12-bit R, G, B per pixel, rows from the top: the lattice points with their neighbours,
    then seeded random codes."""
    rng = np.random.default_rng(20261217)
    codes = rng.integers(0, 4096, size=(HEIGHT * WIDTH, 3))
    points = lattice()
    codes[:len(points)] = points
    return codes.reshape(HEIGHT, WIDTH, 3).astype(np.uint16)


def velia(conversion, implementation):
    return {"enabled": True, "conversion": conversion, "mode": "Display Light", "method": "Max(RGB)",
            "sdrEotf": "2.4 Gamma", "clamping": "-7 to 109 IRE", "implementation": implementation,
            "hdrRef": 75, "sdrRef": 100, "hdrPeak": 1000, "gammaComp": False,
            "preKnee": 90, "preAmount": 0.4, "postKnee": 80, "postAmount": 0.3}


# Conversion, the engine design that carries it in display light.
HLG_TO_SDR = ("HLG to SDR", 0x10922403)
HLG_TO_PQ = ("HLG to PQ", 0x10922405)


class VeliaBesidePortad(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory(prefix="velia-e2e-")
        cls.addClassCleanup(cls.work.cleanup)
        cls.root = os.path.join(cls.work.name, "root")
        os.makedirs(cls.root)
        cls.portad = ph.Portad()
        cls.lumod = lh.Lumod(env={"ORVU_PLATFORM_ROOT": cls.root, "LUMOD_FPGA_STATE_POLL_MS": "50"})
        cls.portad.extra_env = {"PORTAD_LUMOD_WEBSOCKET_URL": "ws://127.0.0.1:%d" % cls.lumod.ws_port}
        cls.portad.start()
        cls.addClassCleanup(cls.portad.__exit__)
        cls.lumod.rest_port = cls.portad.port
        cls.manager = lh.start_fpga_manager(cls.lumod.sim, cls.root)
        cls.addClassCleanup(cls.manager.wait)
        cls.addClassCleanup(cls.manager.terminate)
        cls.addClassCleanup(cls.lumod.close)
        cls.codes = picture()
        raw = os.path.join(cls.work.name, "in.raw")
        cls.codes.astype("<u2").tofile(raw)
        # RGB 4:4:4 in the full range, BT.709 SDR, on both sides: the converters stay at unity
        # and SDI output 2 carries the mixer's RGB on its link pair.
        cls.lumod.board("picture", "0", "rgb444-12", "%dx%d" % (WIDTH, HEIGHT), raw)
        cls.lumod.board("input", "0", "format=10", "vpida=0x89C50201")
        cls.put("/v2/outputConfig", {"colorSpace": "4:4:4 RGB", "rgbRange": "SMPTE Full"})
        # Stored before the switch: the personality starts on the first engine design.
        cls.put("/v2/veliaConfig", velia(HLG_TO_SDR[0], "Engine"))
        cls.lumod.start()
        assert cls.lumod.wait_output(r"feature initialize done", 60), cls.lumod.output()[-3000:]
        cls.put("/v2/system/config", {"transformMode": "VELIA"})
        assert cls.lumod.wait_output(r"Initialize VELIA device", 120), cls.lumod.output()[-3000:]

    @classmethod
    def put(cls, path, body):
        r = cls.portad.request("PUT", path, body, daemon=True)
        assert r.status in (200, 204), (path, r.status, r.body)

    # ---- helpers -----------------------------------------------------------------------------
    def peek(self, reg):
        return int(self.lumod.board("peek", str(reg)).split()[-1], 0)

    def sdi_output(self):
        """SDI output 2's 10-bit R, G, B, or None while it does not carry the input's raster."""
        raw = os.path.join(self.work.name, "out.raw")
        self.lumod.board("sdiout", "1", raw)
        samples = np.fromfile(raw, dtype="<u2").astype(np.int64)
        return samples.reshape(HEIGHT, WIDTH, 3) if samples.size == WIDTH * HEIGHT * 3 else None

    def elapsed(self):
        return self.lumod.output().count("Time Elapsed")

    def configure(self, conversion, implementation, design):
        """Puts the configuration and waits until the board runs the design, a set-up has
        applied it and the set-ups have been quiet for a second (a design change runs the whole
        set-up once more)."""
        before = self.elapsed()
        # portad carries the knees over to a new conversion's levels: the conversion first,
        # then the settings of the case.
        self.put("/v2/veliaConfig", {"conversion": conversion})
        self.put("/v2/veliaConfig", velia(conversion, implementation))
        self.assertTrue(lh.wait_for(lambda: self.peek(50) == design and self.elapsed() > before, 120),
                        self.lumod.output()[-3000:])
        seen = [-1]

        def quiet():
            now = self.elapsed()
            done = now == seen[0] and now > 0
            seen[0] = now
            return done
        self.assertTrue(lh.wait_for(quiet, 120, step=1.0), self.lumod.output()[-3000:])

    def steady_output(self):
        """SDI output 2 once two looks in a row show the same picture of the input's raster,
        the picture carried (after a design change a loaded machine may still be routing a
        while after the transform has settled)."""
        seen = [None]

        def steady():
            out = self.sdi_output()
            same = (out is not None and seen[0] is not None and np.array_equal(out, seen[0])
                    and np.ptp(out) > 500)
            seen[0] = out
            return same
        self.assertTrue(lh.wait_for(steady, 120, step=0.5), self.lumod.output()[-3000:])
        return seen[0]

    def assertNearAtSmoothPoints(self, engine, cube, what):
        """Engine against cube at the lattice points where the conversion is smooth: where one
        10-bit code of input moves the engine's output by at most two. Elsewhere (where a colour
        leaves the smaller gamut and the SDR curve's root is steep at 0) the cube's lattice,
        which addresses code 128 k with the value of the 10-bit code 32 k x 1023 / 1024, differs
        by that shift alone."""
        count = len(POINTS) ** 3
        groups = engine.reshape(-1, 3)[:count * (NEIGHBOURS + 1)].reshape(count, NEIGHBOURS + 1, 3)
        spread = np.abs(groups[:, 1:] - groups[:, :1]).max(axis=(1, 2))
        smooth = spread <= 2
        self.assertGreater(smooth.sum(), count // 3, what)
        got = groups[smooth, 0]
        want = cube.reshape(-1, 3)[:count * (NEIGHBOURS + 1)].reshape(count, NEIGHBOURS + 1, 3)[smooth, 0]
        error = np.abs(got - want)
        worst = int(np.argmax(error.max(axis=1)))
        inputs = self.codes.reshape(-1, 3)[:count * (NEIGHBOURS + 1)].reshape(count, NEIGHBOURS + 1, 3)[smooth, 0]
        self.assertLessEqual(int(error.max()), ENGINE_BOUND, "%s: input %s, engine %s, cube %s" % (
            what, inputs[worst], got[worst], want[worst]))

    def triplets(self, requests):
        async def ask():
            # The personality's set-ups hold lumod's main thread for seconds at a time.
            async with websockets.connect("ws://127.0.0.1:%d" % self.lumod.ws_port, open_timeout=60, ping_interval=None) as ws:
                answers = []
                for r in requests:
                    await ws.send(json.dumps(dict({"type": "rgbtriplet"}, **r)).encode())
                    answers.append(json.loads(await asyncio.wait_for(ws.recv(), 60)))
                return answers
        return self.lumod.run_client(ask())

    # ---- the case ----------------------------------------------------------------------------
    def test_engine_output_matches_the_rendered_cube_and_triplets_measure_the_prediction(self):
        # Engine, first conversion: the design the configuration names, and only it.
        self.configure(HLG_TO_SDR[0], "Engine", HLG_TO_SDR[1])
        images = re.findall(r"load bitfile (\S+\.sbt)", self.lumod.output())
        self.assertEqual(images, ["tavo_ve_cfg3.sbt"])
        engine_sdr = self.steady_output()
        # Not the input unconverted: the conversion is on air.
        self.assertGreater(int(np.abs(engine_sdr - np.clip((self.codes + 2) >> 2, 4, 1019)).max()), 100)

        # Engine to engine: the second conversion on its own design.
        self.configure(HLG_TO_PQ[0], "Engine", HLG_TO_PQ[1])
        engine_pq = self.steady_output()

        # The same two conversions as rendered cubes on the 3D-LUT design.
        self.configure(HLG_TO_PQ[0], "Render", LUT_DESIGN)
        render_pq = self.steady_output()
        self.configure(HLG_TO_SDR[0], "Render", LUT_DESIGN)
        render_sdr = self.steady_output()

        self.assertNearAtSmoothPoints(engine_sdr, render_sdr, "HLG to SDR, engine against cube")
        # Nothing of the first conversion stays on air after the switch.
        self.assertNearAtSmoothPoints(engine_pq, render_pq, "HLG to PQ, engine against cube")
        self.assertGreater(int(np.abs(engine_pq - engine_sdr).max()), 100)

        # Triplets under "Engine": the playout places each colour in the dynamic frame store,
        # which takes the input's place at the head of the pipeline, and the preview measures it.
        self.configure(HLG_TO_PQ[0], "Engine", HLG_TO_PQ[1])
        self.put("/v2/frameStore", {"enabled": True, "dynamic": True, "libraryEntry": 0})
        self.assertTrue(self.lumod.wait_output(r"isDynamic", 60), self.lumod.output()[-3000:])
        colours = [(256, 256, 256), (3760, 3760, 3760), (2048, 2048, 2048), (1000, 2000, 3000),
                   (3071, 400, 2500), (3500, 300, 900), (600, 3300, 1200)]
        requests = [{"x": 100 + 10 * i, "y": 50 + i, "r": r, "g": g, "b": b}
                    for i, (r, g, b) in enumerate(colours)]
        answers = self.triplets(requests)
        for answer, request in zip(answers, requests):
            self.assertEqual(answer["type"], "rgbtriplet")
            self.assertEqual({k: answer[k] for k in request}, request)
            expected = np.array([answer["expected" + c] for c in "RGB"])
            actual = np.array([answer["actual" + c] for c in "RGB"])
            self.assertLessEqual(int(np.abs(actual - expected).max()), TRIPLET_BOUND, answer)
        # The prediction is the conversion's, not the input's.
        self.assertNotEqual([answers[2]["expected" + c] for c in "RGB"], [2048, 2048, 2048])


if __name__ == "__main__":
    unittest.main()
