"""The whole lumod (LUT personality, preview and playout workers) beside the real portad on a
simulated board, with a 3D LUT a user uploaded and selected in node 4: a websocket client's
"FRAMEGRAB_OUTPUT" returns the pipeline's output frame, and RGB-triplet requests with the frame
store dynamic play the colour, predict and measure it; both are compared with OpenColorIO
applying the same cube."""
import asyncio
import base64
import json
import os
import unittest

import numpy as np
import websockets

from lut_portad import LutBesidePortad, file_stage, run_chain
import lumod_harness as lh  # noqa: E402  (on the path that lut_portad sets)

WIDTH, HEIGHT = 1920, 1080  # 1080p25 on SDI input 1
# In 12-bit codes. The board rounds the 3D unit's result to a whole code (1/2) and holds the
# cube in 16 bits (1/32 of a code); OpenColorIO works in single precision. The chain models
# where the board reads the lattice and how it scales the table, so nothing else differs (the
# worst pixel differs by 0.53). The SDI-output tests allow one 10-bit code on the same path,
# half of it for the output's rounding to 10 bits; a grab has no such rounding.
BOUND = 1.0
TRIPLET_BOUND = 2  # codes of 12 bits between prediction, measurement and OpenColorIO
CUBE_SIZE = 33
# Gentle channel mixing (rows add up to one) and a gamma of 1 / 0.85 on every channel.
GRADE = np.array([[0.86, 0.10, 0.04], [0.06, 0.88, 0.06], [0.03, 0.09, 0.88]])
GAMMA = 0.85


def write_grade_cube(path, n=CUBE_SIZE):
    k = np.arange(n) / (n - 1)
    b, g, r = np.meshgrid(k, k, k, indexing="ij")  # red varies fastest
    rgb = np.stack([r.ravel(), g.ravel(), b.ravel()], axis=1)
    out = np.clip(rgb @ GRADE.T, 0, 1) ** GAMMA
    with open(path, "w") as f:
        f.write("TITLE \"gentle grade\"\nLUT_3D_SIZE %d\n" % n)
        for p in out:
            f.write("%.6f %.6f %.6f\n" % tuple(p))


def picture():
    """12-bit R, G, B for every pixel of the raster, rows from the top: the cube's eight
    corners and mid-grey first, then seeded random codes."""
    rng = np.random.default_rng(20261217)
    codes = rng.integers(0, 4096, size=(WIDTH * HEIGHT, 3))
    corners = [[r, g, b] for b in (0, 4095) for g in (0, 4095) for r in (0, 4095)]
    codes[:9] = corners + [[2048, 2048, 2048]]
    return codes


class LutGrabAndTripletBesidePortad(LutBesidePortad):
    @classmethod
    def setUpClass(cls):
        cls.start(picture(), WIDTH, HEIGHT)
        cls.cube = cls.file("gentle_3d.cube", write_grade_cube)
        cls.upload("lut_3d", 1, cls.cube)
        cls.chain = [(file_stage(cls.cube), "3d")]

    # ---- helpers -----------------------------------------------------------------------------
    def crosspoint(self, number):
        """The 12-bit codes at the board's input crosspoint, one row a pixel."""
        raw = os.path.join(self.files.name, "xpt%d.raw" % number)
        self.board("xpt", str(number), raw)
        return np.fromfile(raw, dtype="<u2").reshape(-1, 3).astype(np.float64)

    def grab_output(self):
        async def grab():
            # The personality's set-ups hold lumod's main thread for seconds at a time.
            async with websockets.connect("ws://127.0.0.1:%d/" % self.lumod.ws_port, max_size=None,
                                          open_timeout=60, ping_interval=None) as ws:
                await ws.send("FRAMEGRAB_OUTPUT")
                while True:
                    message = await asyncio.wait_for(ws.recv(), 60)
                    if isinstance(message, bytes) and message.startswith(b"{"):
                        answer = json.loads(message)
                        if "image" in answer:
                            return answer
        return self.lumod.run_client(grab())

    def assertWithin(self, got, want, bound, inputs, what):
        error = np.abs(got - want)
        worst = int(np.argmax(error.max(axis=1)))
        self.assertLessEqual(error.max(), bound, "%s, pixel %d: input %s, got %s, expected %s" % (
            what, worst, inputs[worst], got[worst], want[worst]))

    # ---- cases ---------------------------------------------------------------------------------
    def test_output_grab_through_the_uploaded_cube(self):
        self.put("/v2/frameStore", {"enabled": False, "dynamic": False, "libraryEntry": 0})
        self.select(lut3d_1={"libraryEntry": 1})
        self.assertLatched3D(1)
        want = run_chain(self.chain, self.codes)
        # Frame buffer 1's input (what a grab records) carries the input through the cube.
        self.assertTrue(lh.wait_for(lambda: np.abs(self.crosspoint(1) - want).max() <= BOUND, 30),
                        self.lumod.output()[-3000:])

        frame = self.grab_output()
        image = np.frombuffer(base64.b64decode(frame["image"]), dtype="<u2")
        self.assertEqual(image.size, WIDTH * HEIGHT * 3)
        self.assertFalse((image & 15).any(), "12-bit codes sit in the top bits of each word")
        got = (image >> 4).reshape(-1, 3).astype(np.float64)
        self.assertWithin(got, want, BOUND, self.codes, "output grab")
        self.assertEqual(len(base64.b64decode(frame["ancData"])), 32768)

    def test_triplets_on_the_dynamic_frame_store_through_the_cube(self):
        self.select(lut3d_1={"libraryEntry": 1})
        self.put("/v2/frameStore", {"enabled": True, "dynamic": True, "libraryEntry": 0})
        self.assertTrue(self.lumod.wait_output(r"isDynamic"), self.lumod.output()[-3000:])
        self.assertLatched3D(1)

        colours = [(0, 0, 0), (4095, 4095, 4095), (2048, 2048, 2048), (1000, 2000, 3000),
                   (3071, 17, 2500), (4095, 0, 128), (5, 4000, 64)]
        requests = [{"x": 100 + 10 * i, "y": 50 + i, "r": r, "g": g, "b": b}
                    for i, (r, g, b) in enumerate(colours)]
        answers = self.triplets(requests, timeout=60)
        inputs = np.array(colours, dtype=np.float64)
        peer = run_chain(self.chain, inputs)
        expected = np.array([[a["expected" + c] for c in "RGB"] for a in answers], dtype=np.float64)
        actual = np.array([[a["actual" + c] for c in "RGB"] for a in answers], dtype=np.float64)
        for answer, request in zip(answers, requests):
            self.assertEqual({k: answer[k] for k in request}, request)
            self.assertEqual(answer["type"], "rgbtriplet")
        self.assertWithin(expected, peer, TRIPLET_BOUND, inputs, "expected against OpenColorIO")
        self.assertWithin(actual, peer, TRIPLET_BOUND, inputs, "actual against OpenColorIO")
        self.assertWithin(actual, expected, TRIPLET_BOUND, inputs, "actual against expected")

        # The last colour is on air at its position, at the head of the pipeline.
        last = requests[-1]
        head = self.crosspoint(33)
        self.assertEqual(head[last["y"] * WIDTH + last["x"]].tolist(), list(colours[-1]))

    # ---- live tables -----------------------------------------------------------------------------
    def live_then_triplet(self, messages, colour):
        """Sends the binary messages, then a triplet request for the colour, over one connection
        (lumod takes its messages in order); the answer."""
        async def send():
            async with websockets.connect("ws://127.0.0.1:%d" % self.lumod.ws_port, max_size=None,
                                          open_timeout=60, ping_interval=None) as ws:
                for m in messages:
                    await ws.send(m)
                r, g, b = colour
                await ws.send(json.dumps({"type": "rgbtriplet", "x": 40, "y": 30, "r": r, "g": g, "b": b}).encode())
                while True:
                    answer = json.loads(await asyncio.wait_for(ws.recv(), 60))
                    if answer.get("type") == "rgbtriplet":
                        return answer
        return self.lumod.run_client(send())

    def on_air(self):
        """What the live stages hold on the board: node 3's latched 1D table with its load count,
        and the words of matrix node 2's converter (channel 2, registers 5184 to 5200)."""
        path = os.path.join(self.files.name, "lut1.bin")
        count = self.board("lut", "1", path).split()[0]
        with open(path, "rb") as f:
            table = f.read()
        return count, table, [self.board("peek", str(5184 + i)).split()[-1] for i in range(17)]

    def test_live_tables_the_stages_cannot_hold_are_refused_and_the_triplet_agrees(self):
        self.put("/v2/frameStore", {"enabled": True, "dynamic": True, "libraryEntry": 0})
        self.select(lut1d_2={"dynamic": True}, m3x3_2={"dynamic": True}, lut3d_1={"libraryEntry": 1})
        self.assertLatched3D(1)
        ramp = np.arange(4096)

        def lut1d(values):
            return b"1DL2" + np.repeat(np.asarray(values, dtype="<i2"), 3).tobytes()

        def matrix(values):
            return b"MTX2" + np.asarray(values, dtype="<f4").tobytes()

        unity = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
        # Tables the stages hold: taken; the board and the prediction meet.
        curve = np.clip(np.round(200 + 0.9 * ramp), 0, 4095)
        mix = [0.9, 0.1, 0, 40, 0.05, 0.9, 0.05, 0, 0, 0.1, 0.9, -20, 0, 0, 0, 1]
        colour = (3000, 1200, 500)
        answer = self.live_then_triplet([lut1d(curve), matrix(mix)], colour)
        expected = [answer["expected" + c] for c in "RGB"]
        actual = [answer["actual" + c] for c in "RGB"]
        self.assertLessEqual(np.abs(np.subtract(actual, expected)).max(), TRIPLET_BOUND, answer)
        # Not the triplet of the cube alone: the live tables are on air.
        cube_only = run_chain(self.chain, np.array([colour], dtype=np.float64))[0]
        self.assertGreater(np.abs(np.subtract(expected, cube_only)).max(), 20, answer)
        before = self.on_air()

        def container(lut1d_1, matrix_1):
            """"LALL" with node 3's 1D table and node 2's matrix (the 3D part is not live)."""
            all_luts = bytearray(314168)
            all_luts[240200:240200 + 24576] = np.repeat(np.asarray(lut1d_1, dtype="<i2"), 3).tobytes()
            all_luts[313928:313928 + 120] = np.asarray(matrix_1, dtype="<f8").tobytes()
            return b"LALL" + bytes(all_luts)

        nan, inf = float("nan"), float("inf")
        unity15 = [0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1]
        one_low = ramp.copy()
        one_low[2048] = -1
        cases = [
            ("1D entries -100", lut1d(np.full(4096, -100))),
            ("1D entries 5000", lut1d(np.full(4096, 5000))),
            ("1D entries 30000", lut1d(np.full(4096, 30000))),
            ("one 1D entry -1", lut1d(one_low)),
            ("matrix NaN", matrix([nan] + unity[1:])),
            ("matrix inf", matrix(unity[:5] + [inf] + unity[6:])),
            ("matrix offset -inf", matrix(unity[:3] + [-inf] + unity[4:])),
            ("matrix 1e9", matrix(unity[:10] + [1e9] + unity[11:])),
            ("LALL 1D -100 and matrix NaN", container(np.full(4096, -100), unity15[:14] + [nan])),
        ]
        for what, message in cases:
            with self.subTest(what):
                refusals = self.lumod.output().count("refused")
                answer = self.live_then_triplet([message], colour)
                got = [answer["expected" + c] for c in "RGB"]
                actual = [answer["actual" + c] for c in "RGB"]
                self.assertLessEqual(np.abs(np.subtract(actual, got)).max(), TRIPLET_BOUND, answer)
                self.assertEqual(self.on_air(), before, "the table on air changed")
                self.assertEqual(got, expected, "the prediction changed")
                self.assertGreater(self.lumod.output().count("refused"), refusals, self.lumod.output()[-2000:])


if __name__ == "__main__":
    unittest.main()
