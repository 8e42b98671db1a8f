"""Reference values for the colour-engine tests, from OpenColorIO's built-in
transforms and from numpy written after the published formulas.

usage: engine_peers.py COMMAND JSON   (prints JSON)
"""
import json
import math
import struct
import sys

import numpy as np
import PyOpenColorIO as ocio

M1, M2 = 2610 / 16384, 2523 / 4096 * 128
C1, C2, C3 = 3424 / 4096, 2413 / 4096 * 32, 2392 / 4096 * 32
HLG_A = 0.17883277
HLG_B = 1 - 4 * HLG_A
HLG_C = 0.5 - HLG_A * math.log(4 * HLG_A)

PRIMARIES = {
    "bt709": [(0.64, 0.33), (0.30, 0.60), (0.15, 0.06)],
    "bt2020": [(0.708, 0.292), (0.170, 0.797), (0.131, 0.046)],
    "p3d65": [(0.680, 0.320), (0.265, 0.690), (0.150, 0.060)],
}
D65 = (0.3127, 0.3290)


def xyz(x, y):
    return np.array([x / y, 1.0, (1 - x - y) / y])


def rgb_to_xyz(name):
    p = np.stack([xyz(*c) for c in PRIMARIES[name]], axis=1)
    s = np.linalg.solve(p, xyz(*D65))
    return p * s


def conversion(src, dst):
    return np.linalg.inv(rgb_to_xyz(dst)) @ rgb_to_xyz(src)


def processor(builtin, inverse=False):
    t = ocio.BuiltinTransform(builtin)
    if inverse:
        t.setDirection(ocio.TRANSFORM_DIR_INVERSE)
    config = ocio.Config.CreateRaw()
    return config.getProcessor(t).getDefaultCPUProcessor()


def apply(proc, rgb):
    return list(proc.applyRGB([float(v) for v in rgb]))


def pq_eotf(e):
    e = np.abs(np.asarray(e, dtype=np.float64))
    n = e ** (1 / M2)
    return 10000 * (np.maximum(n - C1, 0) / (C2 - C3 * n)) ** (1 / M1)


def pq_inverse(f):
    y = np.abs(np.asarray(f, dtype=np.float64)) / 10000
    return ((C1 + C2 * y ** M1) / (1 + C3 * y ** M1)) ** M2


def hlg_oetf(e):
    e = np.asarray(e, dtype=np.float64)
    safe = np.maximum(12 * e - HLG_B, 1e-12)
    return np.where(e <= 1 / 12, np.sign(e) * np.sqrt(3 * np.abs(e)), HLG_A * np.log(safe) + HLG_C)


def hlg_oetf_inverse(s):
    s = np.asarray(s, dtype=np.float64)
    return np.where(s <= 0.5, np.sign(s) * s * s / 3, (np.exp((s - HLG_C) / HLG_A) + HLG_B) / 12)


def hlg_eotf(rgb, peak):
    gamma = 1.2 + 0.42 * math.log10(peak / 1000)
    e = hlg_oetf_inverse(np.asarray(rgb, dtype=np.float64))
    ys = abs(0.2627 * e[0] + 0.678 * e[1] + 0.0593 * e[2])
    return (peak * ys ** (gamma - 1) * e).tolist()


def cmd_pq_ocio(args):
    to_lin = processor("CURVE - ST-2084_to_LINEAR")
    to_pq = processor("CURVE - LINEAR_to_ST-2084")
    return {"nits": [100 * apply(to_lin, [v, v, v])[0] for v in args["signals"]],
            "signals": [apply(to_pq, [v / 100, v / 100, v / 100])[0] for v in args["nits"]]}


def cmd_pq_numpy(args):
    return {"nits": pq_eotf(args["signals"]).tolist(), "signals": pq_inverse(args["nits"]).tolist()}


def cmd_hlg_numpy(args):
    return {"oetf": hlg_oetf(args["scene"]).tolist(), "inverse": hlg_oetf_inverse(args["signals"]).tolist(),
            "eotf": [hlg_eotf(rgb, peak) for rgb, peak in args["display"]]}


def cmd_hlg_ocio(args):
    # Signal to CIE XYZ (1.0 = 100 cd/m²), then to BT.2020 light in cd/m².
    proc = processor("DISPLAY - CIE-XYZ-D65_to_REC.2100-HLG-1000nit", inverse=True)
    m = np.linalg.inv(rgb_to_xyz("bt2020"))
    return {"nits": [(100 * (m @ np.array(apply(proc, rgb)))).tolist() for rgb in args["signals"]]}


SDR_DISPLAYS = {0: "DISPLAY - CIE-XYZ-D65_to_REC.1886-REC.709", 1: "DISPLAY - CIE-XYZ-D65_to_G2.2-REC.709",
                3: "DISPLAY - CIE-XYZ-D65_to_sRGB"}


def cmd_sdr(args):
    style = args["style"]
    values = np.asarray(args["values"], dtype=np.float64)
    if style == 2:
        a = np.abs(values)
        light = np.where(a >= 0.022, np.sign(values) * ((a + 0.033) / 1.033) ** 2.5, 0.029732618 * values)
        return {"light": light.tolist()}
    proc = processor(SDR_DISPLAYS[style], inverse=True)
    m = np.linalg.inv(rgb_to_xyz("bt709"))
    return {"light": [float((m @ np.array(apply(proc, [v, v, v])))[1]) for v in values]}


COEFFS = {0: (0.299, 0.114), 1: (0.2126, 0.0722), 2: (0.2627, 0.0593)}


def cmd_ycbcr(args):
    out = []
    for r, g, b, colorimetry, n in args["rgb"]:
        kr, kb = COEFFS.get(colorimetry, COEFFS[1])
        kg = 1 - kr - kb
        s = 2 ** (n - 8)
        y = kr * r + kg * g + kb * b
        cb = (b - y) / (2 * (1 - kb))
        cr = (r - y) / (2 * (1 - kr))
        out.append([math.floor(16 * s + 219 * s * y + 0.5), math.floor(128 * s + 224 * s * cb + 0.5),
                    math.floor(128 * s + 224 * s * cr + 0.5)])
    back = []
    for yc, cb, cr, colorimetry, n in args["ycc"]:
        kr, kb = COEFFS.get(colorimetry, COEFFS[1])
        kg = 1 - kr - kb
        s = 2 ** (n - 8)
        y = (yc - 16 * s) / (219 * s)
        pb = (cb - 128 * s) / (224 * s)
        pr = (cr - 128 * s) / (224 * s)
        r = y + 2 * (1 - kr) * pr
        b = y + 2 * (1 - kb) * pb
        back.append([r, (y - kr * r - kb * b) / kg, b])
    return {"ycc": out, "rgb": back}


def cmd_ranges(args):
    out = []
    for code, n in args["codes"]:
        s = 2 ** (n - 8)
        full = 2 ** n - 1
        out.append({"legalToFloat": (code - 16 * s) / (219 * s), "fullToFloat": code / full,
                    "legalToFull": (code / full * full - 16 * s) / (219 * s),
                    "fullToLegal": (219 * s * (code / full) + 16 * s) / full,
                    "floatToLegal": math.floor(219 * s * (code / full) + 16 * s + 0.5),
                    "floatToFull": math.floor(full * (code / full) + 0.5)})
    return {"ranges": out}


def cmd_matrices(_args):
    return {name: conversion(*pair).tolist() for name, pair in {
        "bt2020_to_bt709": ("bt2020", "bt709"), "bt709_to_bt2020": ("bt709", "bt2020"),
        "bt2020_to_p3": ("bt2020", "p3d65"), "p3_to_bt2020": ("p3d65", "bt2020")}.items()}


def cmd_velia_ocio(args):
    hlg = "DISPLAY - CIE-XYZ-D65_to_REC.2100-HLG-1000nit"
    pq = "DISPLAY - CIE-XYZ-D65_to_REC.2100-PQ"
    hlg_to_pq = (processor(hlg, inverse=True), processor(pq))
    pq_to_hlg = (processor(pq, inverse=True), processor(hlg))
    chain = hlg_to_pq if args["conversion"] == "hlg_to_pq" else pq_to_hlg
    return {"out": [apply(chain[1], apply(chain[0], rgb)) for rgb in args["rgb"]]}


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def bits(v):
    return struct.unpack("<I", struct.pack("<f", v))[0]


def cmd_velia_registers(args):
    r = args["record"]
    k1, c1, knee, c2, lw, scale = (f32(r[k]) for k in ("k1", "c1", "hlgKnee", "c2", "L_W", "scale"))
    gamma = f32(1.2 + 0.42 * math.log10(lw / 1000))

    def head(amount, k):
        if amount <= 0:
            return [0.0, 0.0, 0.0]
        h = -math.log2(amount)
        return [h, h - k, k + h]

    s2, s1 = head(c1, k1), head(c2, knee)
    flags = (r["lumaMax"] & 0xF) | (r["clamping"] & 0xF) << 4 | (r["sdr_style"] & 0xF) << 8
    flags |= (1 << 12 if c1 < 0.0001 else 0) | (1 << 16 if c2 < 0.0001 else 0)
    flags |= (r["direction"] & 0xF) << 20 | (r["mode"] & 0xF) << 24 | (1 << 28 if r["comp100"] else 0)
    values = [k1, c1, knee, c2, lw, scale] + s2 + s1 + [gamma, gamma - 1, (1 - gamma) / gamma]
    regs = list(range(5889, 5895)) + list(range(5896, 5905))
    return {"writes": [[reg, bits(v)] for reg, v in zip(regs, values)] + [[5895, flags]]}


def cmd_mul(args):
    lo, hi = -0x10000000, 0x0FFFFFFF
    out = []
    for a, b in args["pairs"]:
        a, b = min(max(a, lo), hi), min(max(b, lo), hi)
        v = (a * b + (1 << 23)) >> 24
        out.append(min(max(v, -(1 << 31)), (1 << 31) - 1))
    return {"products": out}


def cmd_zoneplate(args):
    w, h, full = args["width"], args["height"], args["full"]
    amp, off = (32767.5, 32767.5) if full else (28032.0, 32128.0)
    y, x = np.mgrid[0:h, 0:w].astype(np.float64)
    v = np.sin(3.1415926535898 / (w + 1) * ((x - w / 2) ** 2 + (y - h / 2) ** 2)) * amp * 0.65 + off + 0.5
    return {"grey": np.trunc(v).astype(int).reshape(-1).tolist()}


COMMANDS = {name[4:]: fn for name, fn in globals().items() if name.startswith("cmd_")}

if __name__ == "__main__":
    print(json.dumps(COMMANDS[sys.argv[1]](json.loads(sys.argv[2]))))
