"""The frame-store playout end to end beside the real portad, on a simulated board whose card
memory the test reads: lumod's feature manager, configuration follower and playout worker with a
stand-in personality that switches the playout on and passes triplet requests on; and the whole
lumod, whose triplet answer comes back through the pipeline and the preview's measurement."""
import asyncio
import json
import os
import struct
import sys
import unittest

import websockets

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "core", "test"))
import lumod_harness as lh  # noqa: E402
import portad_harness as ph  # noqa: E402

WIDTH, HEIGHT = 1920, 1080  # the board's reset format, 1080i 29.97
RASTER = WIDTH * HEIGHT * 6
FRAME = 16 << 20  # frame-size code 3, large enough for a 48-bit HD frame
DIRT = b"\xab" * 4096


class BesidePortad(unittest.TestCase):
    """portad, and a lumod of the class's program on a board with 16 MiB frames."""
    LUMOD = lh.LUMOD

    def setUp(self):
        self.ws_port = lh.free_port()
        self.portad = ph.Portad(env={"PORTAD_LUMOD_WEBSOCKET_URL": "ws://127.0.0.1:1"}).start()
        self.addCleanup(self.portad.__exit__)
        self.lumod = lh.Lumod(rest_port=self.portad.port, key=ph.KEY)
        harness_command = self.lumod.command
        self.lumod.command = lambda extra=None: [self.LUMOD] + harness_command(extra)[1:]
        self.lumod.ws_port = self.ws_port
        self.addCleanup(self.lumod.close)
        self.board("poke", "1", "0x203", "0x20300000", "20")  # set by software: bit 29
        self.memory = os.path.join(self.lumod.sim, "board0", "memory")

    def board(self, *args):
        return self.lumod.board(*args)

    def on_air(self):
        return int(self.board("peek", "7").split()[0], 16)

    def read(self, address, size):
        with open(self.memory, "rb") as f:
            f.seek(address)
            return f.read(size)

    def pixel(self, frame, x, y):
        return struct.unpack("<3H", self.read(frame * FRAME + (y * WIDTH + x) * 6, 6))

    def overruns(self):
        path = os.path.join(self.lumod.sim, "board0", "frameoverruns")
        if not os.path.exists(path):
            return 0
        with open(path, "rb") as f:
            return struct.unpack("<Q", f.read(8))[0]

    def put(self, path, body):
        r = self.portad.request("PUT", path, body, daemon=True)
        self.assertEqual(r.status, 200, r.body)

    def send(self, *messages, answers=0):
        async def scenario():
            # The personality's set-ups hold lumod's main thread for seconds at a time.
            async with websockets.connect("ws://127.0.0.1:%d/" % self.ws_port, max_size=None,
                                          open_timeout=60) as ws:
                for m in messages:
                    await ws.send(m)
                pong = await ws.ping()
                await asyncio.wait_for(pong, 30)
                return [await asyncio.wait_for(ws.recv(), 120) for _ in range(answers)]
        return self.lumod.run_client(scenario())


class PlayoutBesidePortad(BesidePortad):
    def test_start_patterns_websocket_frames_and_triplets(self):
        with open(self.memory, "r+b") as f:
            for frame in range(14, 21):
                f.seek(frame * FRAME)
                f.write(DIRT)
        self.lumod.start()
        self.assertTrue(self.lumod.wait_output(r"playout started"), self.lumod.output())
        self.assertTrue(self.lumod.wait_output(r"stand-in personality: playout on"), self.lumod.output())
        # The start cleared one raster in frames 12 and 13 and left 13 on air. (The probe's
        # preview is idle: lumod's own would play its overlay frames there while the frame store
        # is off.)
        self.assertEqual(self.on_air(), 13)
        self.assertEqual(self.read(13 * FRAME + RASTER - 6, 6), bytes(6))
        for frame in range(14, 21):
            self.assertEqual(self.read(frame * FRAME, len(DIRT)), DIRT, "frame %d" % frame)
        self.assertEqual(self.overruns(), 0)

        # A pattern from the frame-store settings: 100 % bars in frame 12.
        self.put("/v2/frameStore", {"enabled": True, "dynamic": False, "libraryEntry": 1001})
        self.assertTrue(lh.wait_for(lambda: self.on_air() == 12, 10), self.lumod.output())
        self.assertEqual(self.pixel(12, 100, 10), (65535, 65535, 65535))
        self.assertEqual(self.pixel(12, 1000, 10), (65535, 0, 65535))

        # Dynamic: websocket frames of the exact size only. The wrong ones come first; had one
        # been taken, the marked frame would land in frame 12 instead of 13.
        self.put("/v2/frameStore", {"enabled": True, "dynamic": True, "libraryEntry": 1001})
        self.assertTrue(self.lumod.wait_output(r"isDynamic"), self.lumod.output())
        picture = bytearray(RASTER)
        picture[0:6] = struct.pack("<3H", 1, 2, 3)
        self.send(b"FS02" + bytes(picture) + b"x", b"FS02" + bytes(picture[:-1]), b"FS02" + bytes(picture))
        self.assertTrue(lh.wait_for(lambda: self.on_air() == 13 and self.pixel(13, 0, 0) == (1, 2, 3), 15))

        # A triplet request changes one pixel of the picture on air, in the other frame.
        triplet = {"type": "rgbtriplet", "x": 10, "y": 20, "r": 4095, "g": 0, "b": 2048}
        self.send(json.dumps(triplet).encode())
        self.assertTrue(lh.wait_for(lambda: self.on_air() == 12, 15), self.lumod.output())
        self.assertEqual(self.pixel(12, 10, 20), (65520, 0, 32768))
        self.assertEqual(self.pixel(12, 0, 0), (1, 2, 3))
        self.assertEqual(self.pixel(12, 11, 20), (0, 0, 0))
        self.assertEqual(self.overruns(), 0)
        self.assertTrue(self.lumod.running())



class TripletThroughThePipeline(BesidePortad):
    LUMOD = os.environ.get("LUMOD_REAL_BIN", "lumod")

    def test_triplet_answer_measures_the_pixel_the_playout_placed(self):
        self.lumod.start()
        self.assertTrue(self.lumod.wait_output(r"feature initialize done"), self.lumod.output())
        self.put("/v2/frameStore", {"enabled": True, "dynamic": True, "libraryEntry": 0})
        self.assertTrue(self.lumod.wait_output(r"isDynamic"), self.lumod.output())
        request = {"type": "rgbtriplet", "x": 100, "y": 100, "r": 2048, "g": 1024, "b": 3000}
        answer = json.loads(self.send(json.dumps(request).encode(), answers=1)[0])
        # The identity pipeline: what is asked is expected and measured.
        for c in "rgb":
            self.assertEqual(answer["expected" + c.upper()], request[c], answer)
            self.assertEqual(answer["actual" + c.upper()], request[c], answer)
        self.assertEqual(self.pixel(self.on_air(), 100, 100), (2048 * 16, 1024 * 16, 3000 * 16))


if __name__ == "__main__":
    unittest.main()
