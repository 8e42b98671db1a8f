"""Pictures, LUT files and OpenColorIO's answer for the colour-chain tests.

  make DIR                 writes into DIR: grade.cube (33-point 3D LUT with channel
                           mixing), extended.cube (its table over the input domain 0..2),
                           squared.3dl and partial.3dl (the grade on a 17-point grid
                           behind a squared and a 0.25-0.75 shaper line), ramp10.3dl,
                           near12.3dl and off3.3dl (the same behind a uniform ramp as
                           baking tools write it: 10 bits, 12 bits one code off, 10 bits
                           three codes off), shaper.cube (the
                           grade behind a 1D table over the input range 0..1.25),
                           curve1.cube .. curve4.cube (1024-entry 1D LUTs whose
                           slopes stay within 0.7-1.3), picture-rgb.raw (64x64 10-bit
                           R G B), picture-ycbcr.raw (64x64 10-bit Cb Y0 Cr Y1) and
                           picture-ycbcrgrid.raw (the same layout over the whole code
                           range), all samples 16-bit little-endian
  apply DIR CHAIN OUT      applies the chain described by the JSON file CHAIN to the
                           picture it names, with OpenColorIO, and writes the 10-bit
                           values an SDI output would carry as float64 to OUT

A chain: {"picture": "rgb"|"ycbcr", "output": "rgb"|"ycbcr", "stages": [...]}, a stage
{"lut1d": FILE}, {"lut3d": FILE} (with "lattice": N, the file as OpenColorIO resamples it
onto an N-point lattice), {"matrix": [9 numbers], "pre": [3], "post": [3]} or
{"standard": "709"|"601", "rgb": "full"|"smpte", "to": "rgb"|"ycbcr"}. Matrices are in the
converters' green, blue, red order (Y, Cb, Cr for YCbCr), offsets in 12-bit codes:
out = M (in - pre) + post. A "standard" stage converts between narrow-range YCbCr and RGB of
that range with the standard's luma weights, built here from the standard, not from the
converters' preset tables. The board works on 12-bit codes, so a
value v here is code / 4095; a 10-bit input code c enters as 4c, and a 12-bit result
c leaves as c / 4, limited to 4..1019 (SDI's words 0-3 and 1020-1023 are timing references,
never video). YCbCr travels as the board carries it: Cr on red, Y on green, Cb on
blue. Every stage's result is clamped to 0-1, as the board clamps codes between blocks.
"""
import json
import os
import sys

import numpy as np
import PyOpenColorIO as ocio

SIZE = 64


def smoothstep(x):
    return x * x * (3 - 2 * x)


def write_cube_3d(path, n=33, domain=""):
    k = np.arange(n) / (n - 1)
    with open(path, "w") as f:
        f.write("TITLE \"channel mixing\"\n%sLUT_3D_SIZE %d\n" % (domain, n))
        for b in k:
            for g in k:
                for r in k:
                    f.write("%.6f %.6f %.6f\n" % grade(r, g, b))


def grade(r, g, b):
    return (0.7 * r + 0.2 * smoothstep(g) + 0.1 * b,
            0.15 * r + 0.7 * g * g + 0.15 * b,
            0.1 * r + 0.1 * g + 0.8 * smoothstep(b))


def shaper_line(shaper, n=17, full=1023):
    """The shaper line of codes 0..full that gives shaper(u) at grid step u."""
    return [round(full * shaper(u)) for u in np.arange(n) / (n - 1)]


def baked_ramp(full, off=0, n=17):
    """The uniform ramp as baking tools write it (0 64 128 ... 960 1023 for 10 bits), its
    inner codes moved by off."""
    return [full if i == n - 1 else i * (full + 1) // (n - 1) + (off if i else 0) for i in range(n)]


def write_3dl_shaped(path, line, n=17):
    """A 10-bit .3dl of the grade behind the shaper line `line`."""
    k = np.arange(n) / (n - 1)
    with open(path, "w") as f:
        f.write(" ".join("%d" % v for v in line) + "\n")
        for r in k:
            for g in k:
                for b in k:  # blue fastest
                    f.write("%d %d %d\n" % tuple(round(1023 * v) for v in grade(r, g, b)))


def write_cube_shaped(path, n=17, length=64):
    """The grade on a 17-point grid behind a 1D table over the input range 0..1.25."""
    k = np.arange(n) / (n - 1)
    u = np.arange(length) / (length - 1)
    with open(path, "w") as f:
        f.write("LUT_1D_SIZE %d\nLUT_1D_INPUT_RANGE 0 1.25\nLUT_3D_SIZE %d\n" % (length, n))
        for v in u:
            f.write("%.6f %.6f %.6f\n" % (v * v, np.sqrt(v), 0.1 + 0.8 * v))
        for b in k:
            for g in k:
                for r in k:
                    f.write("%.6f %.6f %.6f\n" % grade(r, g, b))


def write_cube_1d(path, seed):
    n = 1024
    x = np.arange(n) / (n - 1)
    columns = []
    for c in range(3):
        a = 0.3 * ((seed + c) % 3 + 1) / 3  # slope 1 - a .. 1 + a
        k = (seed + 2 * c) % 3 + 1
        columns.append(np.clip(x + a * np.sin(2 * np.pi * k * x) / (2 * np.pi * k), 0, 1))
    with open(path, "w") as f:
        f.write("TITLE \"curve %d\"\nLUT_1D_SIZE %d\n" % (seed, n))
        for r, g, b in zip(*columns):
            f.write("%.6f %.6f %.6f\n" % (r, g, b))


def rgb_picture():
    """A grid of 16 x 16 x 8 levels, then grey, red, green and blue ramps."""
    levels16 = np.round(np.linspace(0, 1023, 16))
    levels8 = np.round(np.linspace(0, 1023, 8))
    b, g, r = np.meshgrid(levels8, levels16, levels16, indexing="ij")
    grid = np.stack([r.ravel(), g.ravel(), b.ravel()], axis=1)
    ramp = np.arange(1024)
    zeros = np.zeros(1024)
    grey = np.stack([ramp, ramp, ramp], axis=1)
    red = np.stack([ramp, zeros, zeros], axis=1)[::2]
    green = np.stack([zeros, ramp, zeros], axis=1)[::4]
    blue = np.stack([zeros, zeros, ramp], axis=1)[::4]
    pixels = np.concatenate([grid, grey, red, green, blue])
    assert pixels.shape == (SIZE * SIZE, 3)
    return pixels.astype(np.uint16)


def ycbcr_picture(rgb):
    """BT.709 narrow-range YCbCr of the RGB picture, 4:2:2 (a pair's first chroma)."""
    v = rgb / 1023.0
    y = 0.2126 * v[:, 0] + 0.7152 * v[:, 1] + 0.0722 * v[:, 2]
    cb = (v[:, 2] - y) / 1.8556
    cr = (v[:, 0] - y) / 1.5748
    y10 = np.round(64 + 876 * y)
    cb10 = np.round(512 + 896 * cb)[0::2]
    cr10 = np.round(512 + 896 * cr)[0::2]
    y0, y1 = y10[0::2], y10[1::2]
    return np.stack([cb10, y0, cr10, y1], axis=1).ravel().astype(np.uint16)


def ycbcr_grid_picture():
    """Cb Y0 Cr Y1 over the whole 10-bit range: 8 x 8 chroma levels, each with 32 pairs of a
    64-level luma ramp (below black and above white too)."""
    chroma = np.round(np.linspace(0, 1023, 8))
    luma = np.round(np.linspace(0, 1023, 64))
    cr, cb, pair = np.meshgrid(chroma, chroma, np.arange(32), indexing="ij")
    y0 = luma[2 * pair.ravel()]
    y1 = luma[2 * pair.ravel() + 1]
    return np.stack([cb.ravel(), y0, cr.ravel(), y1], axis=1).ravel().astype(np.uint16)


def make(folder):
    write_cube_3d(os.path.join(folder, "grade.cube"))
    write_cube_3d(os.path.join(folder, "extended.cube"), domain="DOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\n")
    write_3dl_shaped(os.path.join(folder, "squared.3dl"), shaper_line(lambda u: u * u))
    write_3dl_shaped(os.path.join(folder, "partial.3dl"), shaper_line(lambda u: 0.25 + 0.5 * u))
    write_3dl_shaped(os.path.join(folder, "ramp10.3dl"), baked_ramp(1023))
    write_3dl_shaped(os.path.join(folder, "near12.3dl"), baked_ramp(4095, 1))
    write_3dl_shaped(os.path.join(folder, "off3.3dl"), baked_ramp(1023, 3))
    write_cube_shaped(os.path.join(folder, "shaper.cube"))
    for i in range(1, 5):
        write_cube_1d(os.path.join(folder, "curve%d.cube" % i), i)
    rgb = rgb_picture()
    rgb.astype("<u2").tofile(os.path.join(folder, "picture-rgb.raw"))
    ycbcr_picture(rgb).astype("<u2").tofile(os.path.join(folder, "picture-ycbcr.raw"))
    ycbcr_grid_picture().astype("<u2").tofile(os.path.join(folder, "picture-ycbcrgrid.raw"))


GBR = [1, 2, 0]  # positions of G, B, R in an R, G, B triple


def matrix_transform(stage):
    m = np.array(stage["matrix"], dtype=np.float64).reshape(3, 3)
    pre = np.array(stage["pre"], dtype=np.float64) / 4095.0
    post = np.array(stage["post"], dtype=np.float64) / 4095.0
    # Into R, G, B order: row/column i of the G, B, R matrix belongs to channel GBR[i].
    rgb = np.zeros((3, 3))
    pre_rgb = np.zeros(3)
    post_rgb = np.zeros(3)
    for i in range(3):
        pre_rgb[GBR[i]] = pre[i]
        post_rgb[GBR[i]] = post[i]
        for j in range(3):
            rgb[GBR[i], GBR[j]] = m[i, j]
    offset = post_rgb - rgb @ pre_rgb
    m44 = np.identity(4)
    m44[:3, :3] = rgb
    return ocio.MatrixTransform(matrix=m44.ravel().tolist(), offset=offset.tolist() + [0.0])


LUMA_WEIGHTS = {"709": (0.2126, 0.0722), "601": (0.299, 0.114)}  # Kr, Kb
# 12-bit codes: narrow-range Y 256-3760 and chroma 2048 +- 1792; RGB black and span per range
# (full range is 10-bit 0-1023, so 0-4092 here).
YCBCR_BLACK = np.array([256.0, 2048.0, 2048.0])
YCBCR_SPAN = np.diag([3504.0, 3584.0, 3584.0])
RGB_BLACK_SPAN = {"full": (0.0, 4092.0), "smpte": (256.0, 3504.0)}
YCBCR_SLOTS = [1, 2, 0]  # where the board carries Y, Cb and Cr in its R, G, B slots


def standard_transform(stage):
    kr, kb = LUMA_WEIGHTS[stage["standard"]]
    kg = 1 - kr - kb
    # R', G', B' to Y', Cb', Cr'.
    forward = np.array([[kr, kg, kb],
                        [-kr / (2 * (1 - kb)), -kg / (2 * (1 - kb)), 0.5],
                        [0.5, -kg / (2 * (1 - kr)), -kb / (2 * (1 - kr))]])
    black, span = RGB_BLACK_SPAN[stage["rgb"]]
    # Codes: ycbcr = YCBCR_BLACK + YCBCR_SPAN forward (rgb - black) / span, and its inverse.
    if stage["to"] == "ycbcr":
        m = YCBCR_SPAN @ forward / span
        pre, post = np.full(3, black), YCBCR_BLACK
        out_slots, in_slots = YCBCR_SLOTS, [0, 1, 2]
    else:
        m = span * np.linalg.inv(forward) @ np.linalg.inv(YCBCR_SPAN)
        pre, post = YCBCR_BLACK, np.full(3, black)
        out_slots, in_slots = [0, 1, 2], YCBCR_SLOTS
    slots = np.zeros((3, 3))
    pre_slots = np.zeros(3)
    post_slots = np.zeros(3)
    for i in range(3):
        pre_slots[in_slots[i]] = pre[i] / 4095.0
        post_slots[out_slots[i]] = post[i] / 4095.0
        for j in range(3):
            slots[out_slots[i], in_slots[j]] = m[i, j]
    m44 = np.identity(4)
    m44[:3, :3] = slots
    offset = post_slots - slots @ pre_slots
    return ocio.MatrixTransform(matrix=m44.ravel().tolist(), offset=offset.tolist() + [0.0])


def clamp():
    return ocio.RangeTransform(minInValue=0.0, maxInValue=1.0, minOutValue=0.0, maxOutValue=1.0)


def resampled(transform, n):
    """The transform sampled by OpenColorIO on an n-point lattice, read back tetrahedrally:
    what a table of that size can hold of it."""
    cpu = ocio.Config.CreateRaw().getProcessor(transform).getDefaultCPUProcessor()
    k = np.arange(n) / (n - 1)
    b, g, r = np.meshgrid(k, k, k, indexing="ij")
    points = np.ascontiguousarray(np.stack([r.ravel(), g.ravel(), b.ravel()], axis=1), dtype=np.float32)
    cpu.applyRGB(points)
    points = np.clip(points, 0, 1)
    lut = ocio.Lut3DTransform(gridSize=n)
    lut.setInterpolation(ocio.INTERP_TETRAHEDRAL)
    i = 0
    for bi in range(n):
        for gi in range(n):
            for ri in range(n):
                lut.setValue(ri, gi, bi, *(float(v) for v in points[i]))
                i += 1
    return lut


def apply(folder, chain_path, out_path):
    with open(chain_path) as f:
        chain = json.load(f)
    group = ocio.GroupTransform()
    for stage in chain["stages"]:
        if "lut1d" in stage:
            group.appendTransform(ocio.FileTransform(
                src=os.path.join(folder, stage["lut1d"]), interpolation=ocio.INTERP_LINEAR))
        elif "lut3d" in stage:
            lut = ocio.FileTransform(src=os.path.join(folder, stage["lut3d"]), interpolation=ocio.INTERP_TETRAHEDRAL)
            group.appendTransform(resampled(lut, stage["lattice"]) if "lattice" in stage else lut)
        elif "standard" in stage:
            group.appendTransform(standard_transform(stage))
        else:
            group.appendTransform(matrix_transform(stage))
        group.appendTransform(clamp())
    cpu = ocio.Config.CreateRaw().getProcessor(group).getDefaultCPUProcessor()

    raw = np.fromfile(os.path.join(folder, "picture-%s.raw" % chain["picture"]), dtype="<u2")
    if chain["picture"] == "rgb":
        codes = raw.reshape(-1, 3).astype(np.float64)
    else:
        q = raw.reshape(-1, 4).astype(np.float64)  # Cb Y0 Cr Y1: chroma serves both pixels
        codes = np.empty((2 * len(q), 3))
        codes[0::2] = np.stack([q[:, 2], q[:, 1], q[:, 0]], axis=1)
        codes[1::2] = np.stack([q[:, 2], q[:, 3], q[:, 0]], axis=1)
    pixels = (codes * 4 / 4095.0).astype(np.float32)
    cpu.applyRGB(pixels)
    out10 = np.clip(pixels.astype(np.float64) * 4095.0 / 4, 4, 1019)  # SDI's video words
    if chain["output"] == "rgb":
        result = out10.ravel()
    else:  # Cb Y0 Cr Y1, a pair's chroma from its first pixel
        result = np.stack([out10[0::2, 2], out10[0::2, 1], out10[0::2, 0], out10[1::2, 1]],
                          axis=1).ravel()
    result.astype("<f8").tofile(out_path)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "make":
        make(sys.argv[2])
    elif len(sys.argv) == 5 and sys.argv[1] == "apply":
        apply(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        sys.exit(__doc__)
