"""The LUT personality end to end: lumod (the real personality, with stand-ins for the preview
and playout workers) beside the real portad on a simulated board. A ramp-and-patch RGB 4:4:4
picture on SDI input 1, in the range that makes both converters unity, runs through the tables
uploaded through portad and selected in "pipelineStages"; what SDI output 2 sends is compared
with OpenColorIO applying the same files and matrices, and the expected triplets the
personality answers over the websocket with OpenColorIO on the triplet."""
import os
import sys
import time
import unittest

import numpy as np
import PyOpenColorIO as ocio

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "utilities", "test"))
from colourchain_reference import write_cube_3d  # noqa: E402
from lut_portad import (NODES, LutBesidePortad, file_stage, matrix_stage, processor,  # noqa: E402
                        run_chain, to10)
import lumod_harness as lh  # noqa: E402  (on the path lut_portad set)

SIZE = 64
BOUND = 1.0  # codes of 10 bits


def picture():
    """12-bit R, G, B: a grid of 16 x 16 x 8 levels, then grey, red, green and blue ramps."""
    levels16 = np.round(np.linspace(0, 4095, 16))
    levels8 = np.round(np.linspace(0, 4095, 8))
    b, g, r = np.meshgrid(levels8, levels16, levels16, indexing="ij")
    grid = np.stack([r.ravel(), g.ravel(), b.ravel()], axis=1)
    ramp = np.arange(0, 4096, 4)
    zeros = np.zeros(1024)
    ramps = [np.stack([ramp, ramp, ramp], axis=1), np.stack([ramp, zeros, zeros], axis=1)[::2],
             np.stack([zeros, ramp, zeros], axis=1)[::4], np.stack([zeros, zeros, ramp], axis=1)[::4]]
    pixels = np.concatenate([grid] + ramps)
    assert pixels.shape == (SIZE * SIZE, 3)
    return pixels


def write_cube_1d(path, powers=(0.8, 1.2)):
    x = np.arange(1024) / 1023
    with open(path, "w") as f:
        f.write("TITLE \"curve\"\nLUT_1D_SIZE 1024\n")
        for v in x:
            f.write("%.6f %.6f %.6f\n" % (v ** powers[0], v ** powers[1], np.clip(v + 0.05 * np.sin(6 * v), 0, 1)))


def write_cube_3d_inverted(path, n=33):
    """Another grade: each component inverted and mixed a little with the others."""
    k = np.arange(n) / (n - 1)
    with open(path, "w") as f:
        f.write("LUT_3D_SIZE %d\n" % n)
        for b in k:
            for g in k:
                for r in k:
                    f.write("%.6f %.6f %.6f\n" % (1 - 0.8 * r - 0.2 * g, 1 - 0.9 * g - 0.1 * b, 0.3 + 0.6 * b * b))


def matrix_text(matrix):
    return "3X3_SIZE 3\n" + "".join("%g %g %g\n" % tuple(row) for row in matrix)


def write_text(path, text):
    with open(path, "w") as f:
        f.write(text)


def resample_3d(src, dst, n):
    """The file sampled at an n-point lattice by OpenColorIO, as a cube."""
    cpu = processor(file_stage(src))
    k = (np.arange(n) / (n - 1)).astype(np.float32)
    b, g, r = np.meshgrid(k, k, k, indexing="ij")
    lattice = np.ascontiguousarray(np.stack([r.ravel(), g.ravel(), b.ravel()], axis=1))
    cpu.applyRGB(lattice)
    with open(dst, "w") as f:
        f.write("LUT_3D_SIZE %d\n" % n)
        for p in lattice:
            f.write("%.6f %.6f %.6f\n" % tuple(p))


def write_bytes(path, data):
    with open(path, "wb") as f:
        f.write(data)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def replace_line(text, number, by):
    lines = text.split(b"\n")
    lines[number - 1] = by
    return b"\n".join(lines)


def three_dl(max_value=1023, shaper=True, reals=False):
    """A 17-point identity .3dl, blue fastest: integer codes up to max_value (with the shaper line
    baking tools write) or real numbers 0..1."""
    codes = [(i * max_value + 8) // 16 for i in range(17)]
    out = [" ".join(map(str, codes))] if shaper else []
    for r in range(17):
        for g in range(17):
            for b in range(17):
                out.append("%g %g %g" % (r / 16, g / 16, b / 16) if reals else "%d %d %d" % (codes[r], codes[g], codes[b]))
    return ("\n".join(out) + "\n").encode()


def shaper_with(text, word, point=5):
    """The shaper line of a .3dl with one point replaced by word."""
    codes = text.split(b"\n", 1)[0].split(b" ")
    codes[point] = word
    return b" ".join(codes)


def spi3d(n=5):
    out = ["SPILUT 1.0", "3 3", "%d %d %d" % (n, n, n)]
    out += ["%d %d %d %g %g %g" % (r, g, b, r / (n - 1), g / (n - 1), b / (n - 1))
            for r in range(n) for g in range(n) for b in range(n)]
    return ("\n".join(out) + "\n").encode()


def spi1d():
    values = "".join("  %g\n" % (i / 1023) for i in range(1024))
    return ("Version 1\nFrom 0.0 1.0\nLength 1024\nComponents 1\n{\n" + values + "}\n").encode()


def ocio_refuses(path):
    try:
        processor(ocio.FileTransform(src=path))
        return False
    except ocio.Exception:
        return True


class LutPersonalityEndToEnd(LutBesidePortad):
    @classmethod
    def setUpClass(cls):
        cls.start(picture(), SIZE, SIZE)
        cls.cube33 = cls.file("grade33_3d.cube", lambda p: write_cube_3d(p, 33))
        cls.cube65 = cls.file("grade65_3d.cube", lambda p: write_cube_3d(p, 65))
        cls.curve = cls.file("curve_1d.cube", write_cube_1d)
        cls.upload("lut_3d", 1, cls.cube33)
        cls.upload("lut_3d", 2, cls.cube65)
        cls.upload("lut_1d", 1, cls.curve)

    # ---- helpers -----------------------------------------------------------------------------
    def output(self):
        raw = os.path.join(self.files.name, "out.raw")
        self.board("sdiout", "1", raw)
        return np.fromfile(raw, dtype="<u2").reshape(-1, 3).astype(np.float64)

    def assertOutput(self, expected10, bound=BOUND):
        got = self.output()
        self.assertEqual(got.shape, expected10.shape)
        error = np.abs(got - expected10)
        worst = int(np.argmax(error.max(axis=1)))
        self.assertLessEqual(error.max(), bound, "pixel %d: input %s, got %s, expected %s" % (
            worst, self.codes[worst], got[worst], expected10[worst]))

    # ---- cases ---------------------------------------------------------------------------------
    def test_33_point_cube_in_node_4_and_its_triplets(self):
        self.select(lut3d_1={"libraryEntry": 1})
        self.assertLatched3D(1)
        chain = [(file_stage(self.cube33), "3d")]
        self.assertOutput(to10(run_chain(chain, self.codes)))

        requests = [{"r": r, "g": g, "b": b} for r, g, b in
                    [(0, 0, 0), (4095, 4095, 4095), (1000, 2000, 3000), (3071, 17, 2500), (4095, 0, 128)]]
        answers = self.triplets(requests)
        inputs = np.array([[q["r"], q["g"], q["b"]] for q in requests], dtype=np.float64)
        expected = run_chain(chain, inputs)
        for answer, request, want, given in zip(answers, requests, expected, inputs):
            self.assertEqual((answer["x"], answer["y"], answer["type"]), (5, 7, "rgbtriplet"))
            self.assertEqual([answer["r"], answer["g"], answer["b"]], given.astype(int).tolist())
            got = np.array([answer["expectedR"], answer["expectedG"], answer["expectedB"]])
            self.assertLessEqual(np.abs(got - want).max(), 2, (request, got, want))

    def test_65_point_cube_in_node_4(self):
        self.select(lut3d_1={"libraryEntry": 2})
        self.assertLatched3D(2)
        direct = to10(run_chain([(file_stage(self.cube65), "3d")], self.codes))
        # What OpenColorIO itself shows between the file and its 33-point resampling.
        resampled = self.file("grade65to33_3d.cube", lambda p: resample_3d(self.cube65, p, 33))
        via33 = to10(run_chain([(file_stage(resampled), "3d")], self.codes))
        self.assertOutput(direct, BOUND + np.abs(direct - via33).max())

    def test_1d_file_matrix_file_and_3d_cube_together(self):
        matrix = [[0.8, 0.15, 0.05], [0.1, 0.85, 0.05], [0.02, 0.08, 0.9]]
        pre, post = (16, 32, 64), (40, 20, 10)
        text = "PRE_OFFSET\n%d %d %d\nPOST_OFFSET\n%d %d %d\n3X3_SIZE 3\n" % (pre + post)
        text += "".join("%g %g %g\n" % tuple(row) for row in matrix)
        path = self.file("mix.orvumtx", lambda p: write_text(p, text))
        self.upload("matrix", 1, path)
        self.select(lut1d_1={"libraryEntry": 1}, m3x3_2={"libraryEntry": 1}, lut3d_1={"libraryEntry": 1})
        chain = [(file_stage(self.curve), "1d"), (matrix_stage(matrix, pre, post), "mx"),
                 (file_stage(self.cube33), "3d")]
        self.assertOutput(to10(run_chain(chain, self.codes)))

    def test_matrix_files_with_offsets_on_both_matrix_nodes(self):
        # A .spimtx row is three coefficients and an offset in 16-bit codes (OpenColorIO reads
        # it as offset / 65535); a .orvumtx file gives its offsets in 12-bit codes.
        rng = np.random.RandomState(58)

        def spimtx(m, offsets):
            return "".join("%.6f %.6f %.6f %.1f\n" % (tuple(row) + (o,)) for row, o in zip(m, offsets))

        random_m = np.identity(3) + rng.uniform(-0.2, 0.2, (3, 3))
        random_offsets = rng.uniform(-6000, 6000, 3)
        lift = [[0.9, 0.05, 0.05], [0.1, 0.8, 0.1], [0.0, 0.2, 0.8]]
        pre, post = (100, -50, 30), (200, 150, -80)
        orvumtx = "PRE_OFFSET\n%d %d %d\nPOST_OFFSET\n%d %d %d\n3X3_SIZE 3\n" % (pre + post)
        orvumtx += "".join("%g %g %g\n" % tuple(row) for row in lift)
        cases = [
            ("blue.spimtx", "1 0 0 0\n0 1 0 0\n0 0 1 6553.5\n", None),
            ("random.spimtx", spimtx(random_m, random_offsets), None),
            ("darker.spimtx", spimtx(np.identity(3) * 0.9, [-3276.75, 0, 1000]), None),
            ("lift.orvumtx", orvumtx, matrix_stage(lift, pre, post)),
        ]
        for entry, (name, text, expected_stage) in enumerate(cases, start=3):
            path = self.file(name, lambda p: write_text(p, text))
            self.upload("matrix", entry, path)
            stage = expected_stage or file_stage(path)
            for node in ("m3x3_2", "m3x3_3"):
                with self.subTest(file=name, node=node):
                    self.select(**{node: {"libraryEntry": entry}})
                    self.assertOutput(to10(run_chain([(stage, "mx")], self.codes)))

    def test_carriage_return_matrix_files_and_entries_that_cannot_be_read(self):
        # A .spimtx whose lines end in carriage returns alone (one line of twelve numbers, as
        # OpenColorIO reads it): uploaded, and one stored before, placed in its entry's folder as
        # an earlier portad took it and found by a rescan. Entries no other case uses.
        def cr_spimtx(m, offsets):
            return "".join("%g %g %g %.1f\r" % (tuple(row) + (o,)) for row, o in zip(m, offsets)).encode()
        uploaded = self.file("uploaded_cr.spimtx", lambda p: write_bytes(p, cr_spimtx(
            [[0.9, 0.08, 0.02], [0.05, 0.85, 0.1], [0.1, 0.1, 0.8]], [1000, -2000, 500])))
        self.assertFalse(ocio_refuses(uploaded))
        self.upload("matrix", 7, uploaded)
        slot = os.path.join(self.portad.state, "library", "mx", "08")
        os.makedirs(slot, exist_ok=True)
        stored = os.path.join(slot, "stored_cr.spimtx")
        write_bytes(stored, cr_spimtx([[0.7, 0.2, 0.1], [0.1, 0.7, 0.2], [0.2, 0.1, 0.7]], [3000, 0, -1500]))
        self.put("/v2/libraryControl", {"library": "Matrix", "action": "Rescan", "entry": 0})
        self.assertTrue(lh.wait_for(lambda: len(self.get("/v2/matrixLibrary")) >= 8 and self.get(
            "/v2/matrixLibrary")[7].get("fileName") == "stored_cr.spimtx", 30))
        for entry, path in ((7, uploaded), (8, stored)):
            with self.subTest(entry=entry):
                self.select(m3x3_2={"libraryEntry": entry})
                self.assertOutput(to10(run_chain([(file_stage(path), "mx")], self.codes)))

        def message(text):
            return lh.wait_for(lambda: any(m.startswith(text + " (") for m in
                                           self.get("/v2/system/status").get("updateMsg", [])), 30)

        # The stored file removed while on air: the node keeps the table read from it, and the
        # status says which stage and which file.
        on_air = self.output()
        os.remove(stored)
        self.assertTrue(message('Pipeline stage m3x3_2: matrix entry 8 "stored_cr.spimtx": the file %s is gone; '
                                'the stage keeps the table read from it' % stored), self.lumod.output()[-3000:])
        self.assertTrue(np.array_equal(self.output(), on_air))
        # The uploaded file made unreadable after it was chosen (rewritten as portad installs a
        # file, with what no matrix reader takes): not applied, and said so.
        self.select(m3x3_2={"libraryEntry": 7})
        target = os.path.join(self.portad.state, "library", "mx", "07", "uploaded_cr.spimtx")
        write_bytes(target + ".new", b"1 0 0 0\n0 1 0 0\n")
        os.replace(target + ".new", target)
        self.assertTrue(message('Pipeline stage m3x3_2: matrix entry 7 "uploaded_cr.spimtx" is not applied: the '
                                'file %s is refused: 8 numbers, a .spimtx file has 12 (three lines of four); '
                                'the stage keeps the table it had' % target), self.lumod.output()[-3000:])
        self.assertIn("is not applied: the file %s is refused" % target, self.lumod.output())

    def test_a_new_file_in_an_entry_in_use_reaches_the_picture(self):
        # Entries no other case uses: a 1D table on nodes 1 and 5, a matrix on node 2, a cube.
        mix_a = [[0.8, 0.15, 0.05], [0.1, 0.85, 0.05], [0.02, 0.08, 0.9]]
        mix_b = [[0.6, 0.3, 0.1], [0.05, 0.9, 0.05], [0.2, 0.1, 0.7]]
        files = {
            "a": (self.file("before_1d.cube", write_cube_1d),
                  self.file("before.orvumtx", lambda p: write_text(p, matrix_text(mix_a))),
                  self.file("before_3d.cube", lambda p: write_cube_3d(p, 33))),
            "b": (self.file("after_1d.cube", lambda p: write_cube_1d(p, (1.3, 1.1))),
                  self.file("after.orvumtx", lambda p: write_text(p, matrix_text(mix_b))),
                  self.file("after_3d.cube", write_cube_3d_inverted)),
        }

        def chain(which, matrix):
            curve, _, cube = files[which]
            return [(file_stage(curve), "1d"), (matrix_stage(matrix), "mx"),
                    (file_stage(cube), "3d"), (file_stage(curve), "1d")]

        def upload(which):
            curve, matrix, cube = files[which]
            self.upload("lut_1d", 2, curve)
            self.upload("matrix", 2, matrix)
            self.upload("lut_3d", 3, cube)

        upload("a")
        self.select(lut1d_1={"libraryEntry": 2}, m3x3_2={"libraryEntry": 2},
                    lut3d_1={"libraryEntry": 3}, lut1d_3={"libraryEntry": 2})
        self.assertOutput(to10(run_chain(chain("a", mix_a), self.codes)))

        # Replacing the three files, stages untouched: each stage on them loads its new table.
        before = self.loads()
        upload("b")
        expected = to10(run_chain(chain("b", mix_b), self.codes))
        reloaded = lh.wait_for(lambda: np.abs(self.output() - expected).max() <= BOUND, 120)
        self.assertTrue(reloaded, self.lumod.output()[-3000:])
        self.assertLatched3D(3)
        after = self.loads()
        # Nodes 1 and 5 and the cube loaded once more each; node 7, on no entry, did not.
        self.assertEqual({u: after[u] - before[u] for u in (0, 2, 8, 3)}, {0: 1, 2: 1, 8: 1, 3: 0})
        self.assertOutput(expected)

        # The first content again under the second file names: the library lists stay as they
        # were, the entries' files are new, and each stage on them loads its table once more.
        mix_c = mix_a
        same_names = os.path.join(self.files.name, "same-names")
        os.makedirs(same_names, exist_ok=True)
        curve, matrix, cube = files["b"]
        files["c"] = (os.path.join(same_names, os.path.basename(curve)),
                      os.path.join(same_names, os.path.basename(matrix)),
                      os.path.join(same_names, os.path.basename(cube)))
        write_cube_1d(files["c"][0])
        write_text(files["c"][1], matrix_text(mix_c))
        write_cube_3d(files["c"][2], 33)
        lists = {path: self.get(path) for path in ("/v2/1dlutlibrary", "/v2/matrixLibrary", "/v2/3dlutlibrary")}
        before = self.loads()
        upload("c")
        self.assertEqual({path: self.get(path) for path in lists}, lists)
        expected = to10(run_chain(chain("c", mix_c), self.codes))
        reloaded = lh.wait_for(lambda: np.abs(self.output() - expected).max() <= BOUND, 60)
        self.assertTrue(reloaded, self.lumod.output()[-3000:])
        self.assertLatched3D(3)
        # A few idle configuration passes (200 ms each) after the change load nothing more.
        time.sleep(1.5)
        after = self.loads()
        self.assertEqual({u: after[u] - before[u] for u in (0, 2, 8, 3)}, {0: 1, 2: 1, 8: 1, 3: 0})
        self.assertOutput(expected)

    def test_malformed_files_over_entries_on_air_are_refused_and_change_nothing(self):
        # Good entries no other case uses, on air: a 1D curve, a matrix and a 3D cube.
        mix = [[0.8, 0.15, 0.05], [0.1, 0.85, 0.05], [0.02, 0.08, 0.9]]
        curve = self.file("onair_1d.cube", lambda p: write_cube_1d(p, (1.1, 0.9)))
        matrix = self.file("onair.orvumtx", lambda p: write_text(p, matrix_text(mix)))
        cube = self.file("onair_3d.cube", lambda p: write_cube_3d(p, 17))
        self.upload("lut_1d", 3, curve)
        self.upload("matrix", 3, matrix)
        self.upload("lut_3d", 4, cube)
        stages = dict(lut1d_1={"libraryEntry": 3}, m3x3_2={"libraryEntry": 3}, lut3d_1={"libraryEntry": 4})
        self.select(**stages)
        self.assertOutput(to10(run_chain([(file_stage(curve), "1d"), (matrix_stage(mix), "mx"),
                                          (file_stage(cube), "3d")], self.codes)))
        on_air = self.output()
        slots = [os.path.join(self.portad.state, "library", kind, slot) for kind, slot in
                 (("1d", "03"), ("mx", "03"), ("3d", "04"))]

        def contents():
            return {os.path.join(slot, name): read_bytes(os.path.join(slot, name))
                    for slot in slots for name in sorted(os.listdir(slot))}
        before = contents()
        lists = [self.get(path) for path in ("/v2/1dlutlibrary", "/v2/matrixLibrary", "/v2/3dlutlibrary")]

        good_cube = read_bytes(cube)  # a title line, the size line, then the data from line 3
        # (name, kind, entry, content, reason, whether OpenColorIO refuses the file too: None where
        # it has no reader for it; Debian's 2.1 reads a number up to a NUL, and takes the domain
        # and input range mix, which 2.3 refuses)
        cases = [
            ("word.cube", "lut_3d", 4, replace_line(good_cube, 1204, b"0.5 abc 0.5"),
             "File parser error: line 1204: 'abc' is not a number", True),
            ("nul.cube", "lut_3d", 4, replace_line(good_cube, 40, b"0.5\x00 0.5 0.5"),
             "File parser error: line 40: '0.5\\x00' is not a number", False),
            ("mix.cube", "lut_3d", 4, good_cube.replace(b"LUT_3D_SIZE", b"DOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\n"
                                                        b"LUT_3D_INPUT_RANGE 0 1\nLUT_3D_SIZE"),
             "File parser error: line 4: DOMAIN_MIN/DOMAIN_MAX (line 2) and an input range (line 4) cannot both "
             "be given", False),
            ("reals.3dl", "lut_3d", 4, three_dl(shaper=False, reals=True),
             "File parser error: line 2: '0.0625' is not a whole number (.3dl values are integer codes)", True),
            ("word.3dl", "lut_3d", 4, replace_line(three_dl(), 3, b"0 abc 0"),
             "File parser error: line 3: 'abc' is not a number (.3dl values are integer codes)", True),
            ("outside.spi3d", "lut_3d", 4, replace_line(spi3d(), 11, b"9 9 9 0.5 0.5 0.5"),
             "File parser error: line 11: the grid point 9 9 9 lies outside the 5-point grid", True),
            ("maxfields.txt", "lut_3d", 4, b"vertices 17\nmax 4095\n" + b"4095 0 4095\n" * 4913,
             "File parser error: line 2: 'max' takes 3 fields, found 2", None),
            ("curve_only.cube", "lut_3d", 4, read_bytes(curve),
             "Unknown or invalid file type: the file holds no 3D table", None),
            ("shaper_word.3dl", "lut_3d", 4, replace_line(three_dl(4095), 1, shaper_with(three_dl(4095), b"abc")),
             "File parser error: line 1: 'abc' is not a number (.3dl values are integer codes)", False),
            ("twice.spi3d", "lut_3d", 4, replace_line(spi3d(), 11, b"0 0 0 0.5 0.5 0.5"),
             "File parser error: line 11: the grid point 0 0 0 is given twice (first on line 4)", True),
            ("one.cube", "lut_1d", 3, b"LUT_1D_SIZE 1\n0.5 0.5 0.5\n",
             "File parser error: LUT_1D_SIZE 1 has no interpolation range (2 points or more)", True),
            ("word.spi1d", "lut_1d", 3, replace_line(spi1d(), 8, b"abc"),
             "File parser error: line 8: 'abc' is not a number", True),
            ("word.spimtx", "matrix", 3, b"1 0 0 0\n0 one 0 0\n0 0 1 0\n",
             "Unknown or invalid file type: line 2: 'one' is not a number", True),
        ]
        for name, kind, entry, content, reason, peer_refuses in cases:
            with self.subTest(file=name):
                path = self.file(name, lambda p: write_bytes(p, content))
                if peer_refuses is not None:
                    self.assertEqual(ocio_refuses(path), peer_refuses)
                answer = self.upload(kind, entry, path, status=400)
                self.assertEqual(answer, ("Error: %s (kind %s, entry %d): %s\r\n"
                                          % (name, kind, entry, reason)).encode())
                self.assertEqual(self.get("/v2/libraryControl")["errorMsg"], reason)
                self.assertEqual(contents(), before)
        self.assertEqual([self.get(path) for path in ("/v2/1dlutlibrary", "/v2/matrixLibrary",
                                                      "/v2/3dlutlibrary")], lists)
        # A configuration pass after the refusals (node 7 latches once more): the picture on air is
        # the one before them, sample for sample.
        self.select(**stages)
        self.assertTrue(np.array_equal(self.output(), on_air))

    def test_range_conversions_in_1d_and_matrix_nodes(self):
        # (entry, scale, pre-offset, post-offset) of the six conversions.
        ranges = {4000: (4095 / 3504, 256, 0), 4001: (3504 / 4095, 0, 256), 4002: (4095 / 4063, 16, 0),
                  4003: (4063 / 4095, 0, 16), 4004: (3504 / 4063, 16, 256), 4005: (4063 / 3504, 256, 16)}

        def stage(entry):
            s, p, q = ranges[entry]
            return matrix_stage(np.identity(3) * s, (p,) * 3, (q,) * 3), "mx"

        # Every entry in both node kinds, in chains that do not undo themselves.
        for nodes in [{"lut1d_1": 4000, "m3x3_2": 4002, "lut1d_3": 4005, "m3x3_3": 4000},
                      {"lut1d_2": 4004, "m3x3_2": 4005, "lut1d_4": 4005, "m3x3_3": 4004},
                      {"lut1d_2": 4001, "m3x3_2": 4003, "lut1d_4": 4003, "m3x3_3": 4001},
                      {"lut1d_3": 4002}]:
            with self.subTest(nodes=nodes):
                self.select(**{name: {"libraryEntry": entry} for name, entry in nodes.items()})
                chain = [stage(nodes[name]) for name in NODES if name in nodes]
                # The 1D ramps are truncated to whole codes: up to one code of 12 bits each.
                self.assertOutput(to10(run_chain(chain, self.codes)), BOUND + 0.25 * 2)

    def test_proc_amp_at_hue_0(self):
        proc = {"gain": 0.9, "sat": 0.6, "black": 0, "hue": 0}
        self.select(m3x3_2={"libraryEntry": 1000, "procAmp": proc})
        # Saturation about the BT.2020 luma and the gain, on codes above the SMPTE black.
        sat = ocio.MatrixTransform.Sat(proc["sat"], [0.2627, 0.678, 0.0593])
        gain = ocio.MatrixTransform.Scale([proc["gain"]] * 3 + [1.0])
        m = (np.array(gain.getMatrix()).reshape(4, 4) @ np.array(sat.getMatrix()).reshape(4, 4))[:3, :3]
        chain = [(matrix_stage(m, (256,) * 3, (256,) * 3), "mx")]
        self.assertOutput(to10(run_chain(chain, self.codes)))

    def test_colour_corrector(self):
        # Per component: y = (gain x + black x 0.00856) ^ power, power 1 + 5 gamma (gamma >= 0),
        # on the input range "SMPTE Full" (black step 3504 / 409500).
        cc = {"gainRed": 1.2, "gainGreen": 0.8, "gainBlue": 1.0, "blackRed": 0, "blackGreen": 5,
              "blackBlue": 0, "gammaRed": 0.1, "gammaGreen": 0, "gammaBlue": 0.04}
        self.select(lut1d_2={"libraryEntry": 1000, "colorCorrector": cc})
        step = 3504 / (4095 * 100)
        gain = [cc["gainRed"], cc["gainGreen"], cc["gainBlue"]]
        lift = [cc[k] * step * 4095 for k in ("blackRed", "blackGreen", "blackBlue")]
        power = [1 + 5 * cc[k] for k in ("gammaRed", "gammaGreen", "gammaBlue")]
        chain = [(matrix_stage(np.diag(gain), post=lift), "mx"),
                 (ocio.ExponentTransform(value=power + [1.0]), "mx")]
        # The table is truncated to whole codes: up to one code of 12 bits.
        self.assertOutput(to10(run_chain(chain, self.codes)), BOUND + 0.25)


if __name__ == "__main__":
    unittest.main()
