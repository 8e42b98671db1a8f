"""The preview worker inside lumod as a process beside the real portad, a stand-in personality
asking for live pictures over a routing the test sets on the simulated board: "/v2/preview"
shows the input decimated and a websocket client's "FRAMEGRAB_INPUT" returns it exactly."""
import asyncio
import base64
import json
import os
import subprocess
import sys
import unittest

import numpy as np
import websockets

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "core", "test"))
import lumod_harness as lh  # noqa: E402
import portad_harness as ph  # noqa: E402

WIDTH, HEIGHT = 1280, 720


def decode_jpeg(data):
    """The JPEG as ffmpeg decodes it: an array of height x width x 3 bytes."""
    probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=width,height",
                            "-of", "csv=p=0", "-"], input=data, capture_output=True, check=True)
    width, height = (int(v) for v in probe.stdout.decode().strip().split(",")[:2])
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", "-", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                         input=data, capture_output=True, check=True).stdout
    return np.frombuffer(raw, dtype=np.uint8).reshape(height, width, 3)


class PreviewBesidePortad(unittest.TestCase):
    def setUp(self):
        self.portad = ph.Portad().start()
        self.addCleanup(self.portad.__exit__)
        self.lumod = lh.Lumod(rest_port=self.portad.port, key=ph.KEY)
        self.addCleanup(self.lumod.close)

    def board(self, *args):
        return self.lumod.board(*args)

    def picture(self):
        r = self.portad.request("GET", "/v2/preview", daemon=True)
        if r.status != 200:
            return None
        data = base64.b64decode(r.json().get("image", "") or "")
        return decode_jpeg(data) if data else None

    def test_live_preview_and_input_grab(self):
        # 720p59.94 (standard 1, rate code 2); RGB on SDI 1 and its link pair through converter 1.
        self.board("poke", "0", str(2 | 1 << 7))
        self.board("poke", "191", str(0x1E01))
        self.board("poke", "136", str(0x8300))
        self.board("poke", "137", str(0x85))
        y, x = np.mgrid[0:HEIGHT, 0:WIDTH]
        codes = np.stack([x * 4095 // (WIDTH - 1), y * 4095 // (HEIGHT - 1),
                          (x + y) * 4095 // (WIDTH + HEIGHT - 2)], axis=-1).astype("<u2")
        path = os.path.join(self.lumod.state, "picture")
        codes.tofile(path)
        self.board("picture", "0", "rgb444-12", "%dx%d" % (WIDTH, HEIGHT), path)
        self.lumod.start()
        self.assertTrue(self.lumod.wait_output(r"preview started"), self.lumod.output())

        found = lh.wait_for(lambda: (lambda p: [p] if p is not None and p.shape == (HEIGHT, WIDTH, 3)
                                     else None)(self.picture()), 30, step=0.3)
        self.assertTrue(found, self.lumod.output())
        live = found[0]
        # Nearest pixel, high byte: the 12-bit codes shifted right by four.
        error = np.abs(live.astype(int) - (codes >> 4).astype(int)).mean()
        self.assertLess(error, 2.0)

        url = "ws://127.0.0.1:%d/" % self.lumod.ws_port

        async def grab():
            async with websockets.connect(url, max_size=None, open_timeout=60, ping_interval=None) as client:
                await client.send("FRAMEGRAB_INPUT")
                while True:
                    message = await asyncio.wait_for(client.recv(), 30)
                    if isinstance(message, bytes) and message.startswith(b"{"):
                        return json.loads(message)

        frame = self.lumod.run_client(grab())
        image = base64.b64decode(frame["image"])
        self.assertEqual(len(image), WIDTH * HEIGHT * 6)
        self.assertTrue(image == (codes << 4).astype("<u2").tobytes(), "the grab differs from the input")
        self.assertEqual(len(base64.b64decode(frame["ancData"])), 32768)


if __name__ == "__main__":
    unittest.main()
