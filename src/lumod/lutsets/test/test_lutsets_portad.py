"""The BBC, NBCU and ACES personalities end to end: lumod beside the real portad on a simulated
board, a generated LUT set or an uploaded AMF selected through the REST API, and SDI output 2's
picture compared with OpenColorIO applying the same table. One portad and one lumod serve every
case; each case switches the personality through "/v2/system/config"."""
import os
import subprocess
import sys
import tempfile
import unittest

import numpy as np
import PyOpenColorIO as ocio

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "core", "test"))
import lumod_harness as lh  # noqa: E402
import portad_harness as ph  # noqa: E402
import make_lutset_fixture as fx  # noqa: E402

REFERENCE_CONFIG = os.path.join(HERE, "..", "..", "..", "server", "amf", "reference",
                                "aces_reference_config.ocio")
WIDTH, HEIGHT = 32, 8
# Input 1: 1080p25, RGB 4:4:4 10-bit on a 3G link (payload identifier sampling 2).
VPID_RGB = "0x89C50201"


def ramp_and_patch():
    """12-bit R, G, B per pixel: ramps of each channel and of grey, then fixed patches."""
    x = np.linspace(0, 4095, WIDTH).round().astype(np.int64)
    rows = [np.stack([x, 0 * x, 0 * x], 1), np.stack([0 * x, x, 0 * x], 1),
            np.stack([0 * x, 0 * x, x], 1), np.stack([x, x, x], 1)]
    rng = np.random.default_rng(7)
    rows += [rng.integers(0, 4096, (WIDTH, 3)) for _ in range(HEIGHT - 4)]
    return np.stack(rows).astype(np.uint16)  # [row][pixel][R, G, B]


def lut3d_transform(table):
    """OpenColorIO's Lut3DTransform of a 33-point hardware table (uint16, file order)."""
    t = ocio.Lut3DTransform()
    t.setGridSize(33)
    t.setInterpolation(ocio.INTERP_TETRAHEDRAL)
    values = table.reshape(33, 33, 33, 3).astype(np.float64) / 65535.0  # [b][g][r]
    for b in range(33):
        for g in range(33):
            for r in range(33):
                t.setValue(r, g, b, *values[b, g, r])
    return t


def apply(transform, picture12, config=None):
    # A configuration of its own each time: a processor cache keyed on a table's grid size
    # alone would hand one table's processor to another.
    config = config or ocio.Config.CreateRaw()
    processor = config.getProcessor(transform).getDefaultCPUProcessor()
    pixels = (picture12.reshape(-1, 3).astype(np.float32) / 4095.0).copy()
    processor.applyRGB(pixels)
    return pixels.reshape(picture12.shape)


def ten_bit(normalised):
    """What an SDI output sends for a pipeline result in 0..1: 12-bit codes, then 10-bit, limited
    to the video words 4..1019."""
    codes12 = np.clip(np.round(normalised * 4095.0), 0, 4095).astype(np.int64)
    return np.clip((codes12 + 2) >> 2, 4, 1019)


# An AMF from an ARRI LogC4 camera to a Rec.709 display, and the same chain in the reference
# configuration.
AMF = b"""<?xml version="1.0" encoding="UTF-8"?>
<aces:acesMetadataFile xmlns:aces="urn:ampas:aces:amf:v2.0" xmlns:cdl="urn:ASC:CDL:v1.01" version="2.0">
  <aces:amfInfo>
    <aces:description>e2e</aces:description>
  </aces:amfInfo>
  <aces:clipId>
    <aces:clipName>A001</aces:clipName>
  </aces:clipId>
  <aces:pipeline>
    <aces:inputTransform>
      <aces:transformId>urn:ampas:aces:transformId:v1.5:IDT.ARRI.ARRI-LogC4.a1.v1</aces:transformId>
    </aces:inputTransform>
    <aces:outputTransform>
      <aces:transformId>urn:ampas:aces:transformId:v1.5:ODT.Academy.Rec709_100nits_dim.a1.0.3</aces:transformId>
    </aces:outputTransform>
  </aces:pipeline>
</aces:acesMetadataFile>
"""


def amf_chain():
    return ocio.GroupTransform([
        ocio.ColorSpaceTransform(src="ARRI LogC4", dst="ACES2065-1"),
        ocio.DisplayViewTransform(src="ACES2065-1", display="Rec.1886 Rec.709 - Display",
                                  view="ACES 1.0 - SDR Video")])


class LutSetsBesidePortad(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory(prefix="lutsets-e2e-")
        dynlut = "tn_dynlut_lutsets_%d" % os.getpid()
        cls.portad = ph.Portad(env={"PORTAD_DYNLUT_KEY": dynlut})
        cls.lumod = None
        cls.portad.start()
        # lumod reads the library that portad writes: its library root is portad's state folder.
        cls.lumod = lh.Lumod(rest_port=cls.portad.port, key=ph.KEY, args=["-L", cls.portad.state],
                             env={"LUMOD_DYNLUT_KEY": dynlut})
        cls.extra = os.path.join(cls.lumod.dir("extra"), "extra")
        cls.picture = ramp_and_patch()
        path = os.path.join(cls.work.name, "in.raw")
        cls.picture.astype("<u2").tofile(path)
        cls.board("picture", "0", "rgb444-12", "%dx%d" % (WIDTH, HEIGHT), path)
        cls.board("input", "0", "format=10", "vpida=" + VPID_RGB, "locked=1")
        cls.lumod.start()
        assert cls.lumod.wait_output(r"server is up"), cls.lumod.output()
        # Ranges that make both converters unity: the pipeline sees the input codes.
        cls.put("/v2/sdiInputConfig", {"rgbRange": "SMPTE Full"})
        cls.put("/v2/outputConfig", {"rgbRange": "SMPTE Full"})

    @classmethod
    def tearDownClass(cls):
        if cls.lumod is not None:
            cls.lumod.close()
        cls.portad.__exit__()
        cls.work.cleanup()

    @classmethod
    def board(cls, *args):
        return cls.lumod.board(*args)

    @classmethod
    def put(cls, path, body):
        r = cls.portad.request("PUT", path, body)
        assert r.status == 200, (path, r.status, r.body)

    def sdi_output(self):
        path = os.path.join(self.work.name, "out.raw")
        self.board("sdiout", "1", path)
        samples = np.fromfile(path, dtype="<u2").astype(np.int64)
        return samples.reshape(HEIGHT, WIDTH, 3) if samples.size == WIDTH * HEIGHT * 3 else None

    def switch_to(self, mode):
        self.put("/v2/system/config", {"transformMode": mode})

    def assert_output_near(self, expected10, what, allowance=None):
        """Every sample within 1 code of 10 bits of the expected one, plus the allowance of
        that sample (an array of the picture's shape) when given."""
        bound = 1 + (0 if allowance is None else allowance)

        def excess(out):
            return int((np.abs(out - expected10) - bound).max())

        seen = []

        def settled():
            # One picture a look: while the personality switches the output may change size.
            seen[:] = [self.sdi_output()]
            return seen[0] is not None and excess(seen[0]) <= 0
        lh.wait_for(settled, 90, 0.2)  # a personality switch under a loaded sanitizer build
        out = seen[0]
        self.assertIsNotNone(out, what + ": no picture of the input's size\n" + self.lumod.output()[-3000:])
        worst = int(np.abs(out - expected10).max())
        if os.environ.get("LUTSETS_E2E_VERBOSE"):
            print("%s: worst %d, over the bound by %d" % (what, worst, excess(out)))
        self.assertLessEqual(excess(out), 0, "%s: worst difference %d codes of 10 bits\n%s"
                             % (what, worst, self.lumod.output()[-6000:]))

    def lut_set(self, entry, pattern, io):
        folder = os.path.join(self.extra, "%04d" % entry)
        os.makedirs(folder, exist_ok=True)
        fx.write_table(os.path.join(folder, "set.bin16b3d"), pattern)
        fx.write_iosetup(os.path.join(folder, "iosetup.json"), io)
        return fx.table_values(pattern)

    def run_lut_set(self, mode, resource, entry, pattern):
        # Tables of the video range ("SMPTE Full"), as the delivered sets are: the converters
        # pass the codes.
        io = {"input colorimetry": "BT.709", "input rgbRange": "SMPTE Full", "input transfer": "SDR",
              "output colorimetry": "BT.709", "output rgbRange": "SMPTE Full", "output transfer": "SDR"}
        table = self.lut_set(entry, pattern, io)
        self.switch_to(mode)
        config = {"lut1d_1": {"enabled": False, "dynamic": False, "libraryEntry": 0},
                  "m3x3_2": {"enabled": False, "dynamic": False, "libraryEntry": 0},
                  "lut3d_1": {"enabled": True, "dynamic": False, "libraryEntry": entry}}
        self.put(resource, config)
        expected = ten_bit(apply(lut3d_transform(table), self.picture))
        self.assert_output_near(expected, mode)

    def test_bbc_lut_set_on_sdi_output_2(self):
        self.run_lut_set("BBC", "/v2/bbcConfig", 3004, "warm")

    def test_nbcu_lut_set_on_sdi_output_2(self):
        # A table of its own: what another case left on the card cannot pass for it.
        self.run_lut_set("NBC", "/v2/nbcConfig", 2003, "cool")

    def upload_amf(self, entry):
        path = os.path.join(self.work.name, "Show Look.amf")
        with open(path, "wb") as f:
            f.write(AMF)
        out = subprocess.run(["curl", "-s", "-o", "/dev/stderr", "-w", "%{http_code}", "-H", "X-API-KEY: " + ph.KEY,
                              "-F", "kind=amf", "-F", "entry=%d" % entry, "-F", "file=@" + path,
                              "http://127.0.0.1:%d/v2/upload" % self.portad.port], capture_output=True, timeout=120)
        self.assertEqual(out.stdout, b"200", out.stderr)

    def test_aces_amf_entry_on_sdi_output_2(self):
        self.upload_amf(2)
        self.switch_to("ACES")
        self.put("/v2/acesConfig", {"enabled": True, "amfLibraryEntry": 2, "enableArriWVOLogC4Decoder": False})
        config = ocio.Config.CreateFromFile(REFERENCE_CONFIG)
        direct = apply(amf_chain(), self.picture, config)
        # The error of a 33-point bake of the same chain at each sample of the picture (large
        # where a lattice cell straddles the gamut clip of a saturated patch).
        k = np.arange(33) / 32.0
        b, g, r = np.meshgrid(k, k, k, indexing="ij")
        lattice = np.stack([r, g, b], -1).reshape(-1, 3).astype(np.float32).copy()
        config.getProcessor(amf_chain()).getDefaultCPUProcessor().applyRGB(lattice)
        baked = np.round(np.clip(lattice, 0.0, 1.0) * 65535).astype(np.uint16)
        # The board addresses lattice point k at code 128 k: code c sits at c / 4096 of the table.
        bake = apply(lut3d_transform(baked), self.picture * (4095.0 / 4096.0))
        expected = ten_bit(np.clip(direct, 0.0, 1.0))
        self.assert_output_near(expected, "ACES", allowance=np.abs(ten_bit(bake) - expected))

    def crosspoint(self, number):
        path = os.path.join(self.work.name, "xpt.raw")
        self.board("xpt", str(number), path)
        samples = np.fromfile(path, dtype="<u2").astype(np.int64)
        return samples.reshape(HEIGHT, WIDTH, 3) if samples.size == WIDTH * HEIGHT * 3 else None

    def test_aces_decoder_on_node_1_for_a_logc4_entry(self):
        folder = os.path.join(self.extra, "5000")
        os.makedirs(folder, exist_ok=True)
        fx.write_decoder(os.path.join(folder, "WVO-to-LogC4_v1_1D_1024.cube"))
        self.upload_amf(3)  # its "info" names the ARRI LogC4 input
        self.switch_to("ACES")
        self.put("/v2/acesConfig", {"enabled": True, "amfLibraryEntry": 3, "enableArriWVOLogC4Decoder": True})
        # What node 4 receives is node 1's decoder of the input (nodes 2 and 3 are identity):
        # the fixture's 0.05 + 0.9 x^0.6, in 12-bit codes.
        expected = np.round(4095 * (0.05 + 0.9 * (self.picture / 4095.0) ** 0.6)).astype(np.int64)
        lut3d_input = 118

        def worst():
            seen = self.crosspoint(lut3d_input)
            return None if seen is None else int(np.abs(seen - expected).max())
        def settled():
            w = worst()
            return w is not None and w <= 2
        lh.wait_for(settled, 90, 0.2)  # a personality switch under a loaded sanitizer build
        self.assertLessEqual(worst() or 4096, 2, self.lumod.output()[-3000:])


if __name__ == "__main__":
    unittest.main()
