"""What the LUT personality's end-to-end tests share: lumod (the program LUMOD_BIN names) beside
the real portad on a simulated board whose SDI input 1 carries an RGB 4:4:4 picture in the range
that makes both converters unity; uploads, stage selection and the board's latches; and the peer,
a chain of OpenColorIO stages on the board's 12-bit codes."""
import asyncio
import json
import os
import subprocess
import sys
import tempfile
import unittest

import numpy as np
import PyOpenColorIO as ocio
import websockets

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "core", "test"))
import lumod_harness as lh  # noqa: E402
import portad_harness as ph  # noqa: E402

# 1080p25 on SDI input 1 with a payload identifier of RGB 4:4:4, 10-bit full range.
INPUT_FORMAT = "10"
INPUT_VPID = "0x89C50201"
UNITS = {1: 0, 3: 1, 5: 2, 7: 3, 4: 8}  # node -> the board's LUT unit
NODES = ["lut1d_1", "m3x3_2", "lut1d_2", "lut3d_1", "lut1d_3", "m3x3_3", "lut1d_4"]


# ---- The peer: a chain of OpenColorIO stages on 12-bit codes --------------------------------
# Each stage is (transform, scale): the board's codes enter the transform as code / scale. A 1D
# table or matrix entry i stands for i / 4095; the 3D lattice point k for code 128 k (the board's
# 3D unit, scale 4096), and the 3D table's 16-bit values leave as v / 16. Codes are clamped to
# 0..4095 between blocks, as the board clamps them.

def file_stage(path):
    interp = ocio.INTERP_TETRAHEDRAL if "3d" in os.path.basename(path) else ocio.INTERP_LINEAR
    return ocio.FileTransform(src=path, interpolation=interp)


def processor(transform):
    return ocio.Config.CreateRaw().getProcessor(transform).getDefaultCPUProcessor()


def matrix_stage(rgb, pre=(0, 0, 0), post=(0, 0, 0)):
    """out = M (in - pre) + post on 12-bit codes, M row-major red, green, blue."""
    m = np.array(rgb, dtype=np.float64).reshape(3, 3)
    offset = (np.array(post, dtype=np.float64) - m @ np.array(pre, dtype=np.float64)) / 4095.0
    m44 = np.identity(4)
    m44[:3, :3] = m
    return ocio.MatrixTransform(matrix=m44.ravel().tolist(), offset=offset.tolist() + [0.0])


def run_chain(stages, codes):
    """12-bit codes through the stages; the 12-bit values (unrounded) the chain gives."""
    v = codes.astype(np.float64)
    for transform, kind in stages:
        scale_in = 4096.0 if kind == "3d" else 4095.0
        scale_out = 65535.0 / 16 if kind == "3d" else 4095.0
        x = np.ascontiguousarray((v / scale_in).astype(np.float32))
        processor(transform).applyRGB(x)
        v = np.clip(x.astype(np.float64) * scale_out, 0, 4095)
    return v


def to10(codes12):
    """The 10-bit values SDI output 2 carries for 12-bit codes, unrounded, limited to the video
    words 4..1019 (0-3 and 1020-1023 are SDI's timing references)."""
    return np.clip(codes12 / 4, 4, 1019)


class LutLumod(lh.Lumod):
    """lumod reading portad's library: its library root is the parent of portad's folder."""

    lib = None

    def command(self, extra=None):
        cmd = super().command(extra)
        cmd[cmd.index("-L") + 1] = self.lib
        return cmd


class LutBesidePortad(unittest.TestCase):
    """portad and lumod sharing the dynamic-LUT store and the library, for the whole class."""

    @classmethod
    def start(cls, codes, width, height):
        """Starts both with the 12-bit R, G, B codes (one row a pixel) on SDI input 1 and waits
        until the personality has set the RGB path up. The board sizes its frames for the
        48-bit capture of an HD picture itself (16 MiB)."""
        cls.files = tempfile.TemporaryDirectory(prefix="lutdevice-e2e-")
        cls.addClassCleanup(cls.files.cleanup)
        key = "tn_dynlut_lutdev_%d" % os.getpid()
        cls.portad = ph.Portad()
        work = cls.portad.dir("work")
        cls.lumod = LutLumod(env={"LUMOD_DYNLUT_KEY": key})
        cls.lumod.lib = cls.portad.state
        cls.portad.extra_env = {
            "TMPDIR": work, "PORTAD_WORK_DIR": work, "PORTAD_DYNLUT_KEY": key,
            "PORTAD_LUMOD_WEBSOCKET_URL": "ws://127.0.0.1:%d" % cls.lumod.ws_port,
        }
        cls.portad.start()
        cls.addClassCleanup(cls.portad.__exit__)
        cls.lumod.rest_port = cls.portad.port
        cls.addClassCleanup(cls.lumod.close)

        cls.codes = codes
        raw = os.path.join(cls.files.name, "picture.raw")
        codes.astype("<u2").tofile(raw)
        cls.board("picture", "0", "rgb444-12", "%dx%d" % (width, height), raw)
        cls.board("input", "0", "format=" + INPUT_FORMAT, "vpida=" + INPUT_VPID)
        cls.put("/v2/outputConfig", {"colorSpace": "4:4:4 RGB", "rgbRange": "SMPTE Full"})
        cls.lumod.start()
        # The whole lumod in the sanitizer build takes a minute or more to set the path up.
        ok = lh.wait_for(lambda: cls.get("/v2/sdiInputStatus").get("colorSpace") == "4:4:4 RGB"
                         and cls.get("/v2/outputStatus").get("colorSpace") == "4:4:4 RGB", 180)
        # And has taken the stages of the first configuration pass: their loads are done (node
        # 7, set up last, loaded and then quiet for a second) before a case counts the board's
        # latches. A set-up in the sanitizer build can take longer than a second to reach node 7.
        ok = ok and cls.lumod.wait_output(r"set stages", 180)
        seen = [None]

        def node7_quiet():
            now = cls.board("lut", str(UNITS[7])).split()[0]
            done = now == seen[0] and now != "0"
            seen[0] = now
            return done
        ok = ok and lh.wait_for(node7_quiet, 60, step=1.0)
        if not ok:
            raise RuntimeError("the personality did not set the RGB path up:\n" + cls.lumod.output())
        cls.marker = False

    # ---- helpers -----------------------------------------------------------------------------
    @classmethod
    def board(cls, *args):
        return cls.lumod.board(*args)

    @classmethod
    def get(cls, path):
        r = cls.portad.request("GET", path, daemon=True)
        return r.json() if r.status == 200 else {}

    @classmethod
    def put(cls, path, body):
        r = cls.portad.request("PUT", path, body, daemon=True)
        assert r.status == 200, (path, r.status, r.body)

    @classmethod
    def file(cls, name, writer):
        path = os.path.join(cls.files.name, name)
        writer(path)
        return path

    @classmethod
    def upload(cls, kind, entry, path, status=200):
        """Uploads the file with curl, checks the answer's status and returns its body."""
        out = subprocess.run(["curl", "-s", "-o", "/dev/stderr", "-w", "%{http_code}", "-H",
                              "X-API-KEY: " + ph.KEY, "-F", "kind=" + kind, "-F", "entry=%d" % entry,
                              "-F", "file=@" + path, "http://127.0.0.1:%d/v2/upload" % cls.portad.port],
                             capture_output=True, timeout=60)
        assert out.stdout == b"%d" % status, (path, out.stdout, out.stderr)
        return out.stderr

    def loads(self):
        return {unit: int(self.board("lut", str(unit)).split()[0]) for unit in UNITS.values()}

    def select(self, **nodes):
        """PUTs the stages (nodes not named are disabled) and waits for the board's latch: node 7
        is set up last, and toggles between its two identity forms when not named."""
        cls = type(self)
        stages = {name: {"enabled": False, "dynamic": False, "libraryEntry": 0} for name in NODES}
        if "lut1d_4" not in nodes:
            cls.marker = not cls.marker
            stages["lut1d_4"] = {"enabled": cls.marker, "dynamic": False, "libraryEntry": 0}
        for name, stage in nodes.items():
            stages[name] = dict({"enabled": True, "dynamic": False}, **stage)
        stages.update({"inRange": "SMPTEFull", "outRange": "SMPTEFull", "inColorimetry": "BT.709",
                       "outColorimetry": "BT.709", "transferCharacteristic": "SDR"})
        before = self.loads()
        self.put("/v2/pipelineStages", stages)
        self.assertTrue(lh.wait_for(lambda: self.loads()[3] > before[3], 60),
                        "node 7 never latched\n" + self.lumod.output()[-3000:])
        return before

    def assertLatched3D(self, entry):
        """The board's 3D unit applies the table portad wrote for the entry."""
        latched = os.path.join(self.files.name, "latched3d.bin")
        self.board("lut", "8", latched)
        with open(latched, "rb") as a, open(os.path.join(
                self.portad.state, "library", "3d", "%02d" % entry, "binary"), "rb") as b:
            self.assertTrue(a.read() == b.read(), "3D entry %d not latched" % entry)

    def triplets(self, requests, timeout=10):
        """Each request in turn over one websocket connection, with its answer."""
        async def ask():
            async with websockets.connect("ws://127.0.0.1:%d" % self.lumod.ws_port, open_timeout=60, ping_interval=None) as ws:
                answers = []
                for r in requests:
                    await ws.send(json.dumps(dict({"type": "rgbtriplet", "x": 5, "y": 7}, **r)).encode())
                    answers.append(json.loads(await asyncio.wait_for(ws.recv(), timeout)))
                return answers
        return self.lumod.run_client(ask())
