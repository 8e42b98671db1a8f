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


if __name__ == "__main__":
    unittest.main()
