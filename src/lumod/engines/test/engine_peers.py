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


# A float model of the engine's live chain, written from its description: the
# same tables, interpolated in double precision.
ONE = float(1 << 24)


def load_table(path, n):
    import zlib as _zlib
    data = open(path, "rb").read()
    if len(data) != n * n * n * 6:
        data = _zlib.decompress(data)
    k = np.frombuffer(data, dtype="<i2").astype(np.float64)
    mag = np.power(np.float32(10.0), ((np.abs(k) - 16000) / 3200).astype(np.float32)).astype(np.float64)
    v = np.where(k == 0, 0.0, np.where(k > 0, mag, -mag))
    return np.clip(v, -16.0, 16.0 - 1 / ONE).reshape(n, n, n, 3)  # [b][g][r]


def tetra(table, rgb):
    n = table.shape[0]
    x = np.clip(np.asarray(rgb, dtype=np.float64), 0.0, 1.0 - 1 / ONE) * (n - 1)
    i = np.floor(x).astype(int)
    f = x - i
    order = np.argsort(-f, kind="stable")
    steps = np.eye(3, dtype=int)
    c0 = i.copy()
    c1 = c0 + steps[order[0]]
    c2 = c1 + steps[order[1]]
    c7 = c0 + 1
    at = lambda c: table[c[2], c[1], c[0]]
    fmax, fmid, fmin = f[order[0]], f[order[1]], f[order[2]]
    return (1 - fmax) * at(c0) + (fmax - fmid) * at(c1) + (fmid - fmin) * at(c2) + fmin * at(c7)


def cf_log_to_gamma(v):
    p = (v - 0.38553703) / 0.24718963
    lin = np.where(p > -0.9542425, 0.18 * (np.power(10.0, p) - 0.052272234),
                   0.18 * ((p + 1.3885369) / 3.9086502 - 0.052272234))
    return np.where(lin > 0, np.power(np.maximum(lin, 1e-30), 0.41666666), lin)


def gamma_to_cf_log(g):
    lin = np.where(g > 0, np.power(np.maximum(g, 0), 2.4), g)
    a = lin / 0.18 + 0.052272234
    b = np.where(a > 0.11111111, np.log10(np.maximum(a, 1e-30)), a * 3.9086502 - 1.3885369)
    return b * 0.24718963 + 0.38553703


GRID = np.arange(65536) * 8.0 / 65536
CURVE_TABLES = {"to_gamma": cf_log_to_gamma(GRID - 1), "to_log": gamma_to_cf_log(GRID - 1)}


def function_lookup(a, table):
    a = a + 1.0
    if a < 0:
        return table[0]
    if a * ONE > 0x7FFF7FF:
        return table[65535]
    pos = a * 8192
    i = int(np.floor(pos))
    return table[i] + (table[i + 1] - table[i]) * (pos - i)


def pow_lookup(x, e):
    if x < 0 or e < 0:
        return x
    e = min(e, 0x7FFFFFF / ONE)
    k = int(np.floor(e * 16))
    fe = e * 16 - k

    def at(kk):
        pos = x * 8192
        i = int(np.floor(pos))
        if i > 65534:
            return (GRID[65535]) ** (kk / 16)
        lo, hi = GRID[i] ** (kk / 16), GRID[i + 1] ** (kk / 16)
        return lo + (hi - lo) * (pos - i)

    return at(k + 1) * fe + at(k) * (1 - fe)


def live_pixel(x, p, t):
    scale = p["lutInputScale"]
    if p["inputSpace"] in (13, 14):
        s = tetra(t["SDRSoftness"], x)
        x = p["softness"] * s + (1 - p["softness"]) * x
    x = tetra(t["input"], x)
    x = np.array([function_lookup(v, CURVE_TABLES["to_gamma"]) for v in x])
    x = x * np.array(p["whiteGain"])
    lift = p["liftMaster"] + np.array(p["lift"])
    y = x * p["gainMaster"] * np.array(p["gain"]) + (1 - x) * lift
    x = np.array([pow_lookup(y[c], p["liveGamma"][c]) for c in range(3)])
    m = np.clip(x.sum(), -16, 16) / 3
    x = x * p["saturation"] + m * (1 - p["saturation"])
    x = np.array([function_lookup(v, CURVE_TABLES["to_log"]) for v in x])
    if p["looks"]:
        z = tetra(t["CfLogAP1D65_LogC_Unity"], x * scale) * scale
        a, b = tetra(t["lookA"], z), tetra(t["lookB"], z)
        x = a * (1 - p["lookMix"]) + p["lookMix"] * b
    for amount, name, prescale in ((p["ambientAmount"], "HdrRange", True), (p["rangeAmount"], "HdrAmount", True),
                                   (p["bt2408Amount"], "Modifier_Bt2408Clamp", False)):
        if amount != 0:
            h = tetra(t[name], x * scale if prescale else x)
            x = (1 + amount) * x - amount * h
    return tetra(t["output"], x * scale)


def to16(v):
    if v < 0:
        return 0
    if v * ONE >= 0xFFFF80:
        return 65535
    return int(np.floor(v * 65536 + 0.5))


def cmd_live_model(args):
    folder, n, edge = args["folder"], args["n"], args["edge"]
    p = args["params"]
    t = {}
    for key, name in (("input", args["inputName"]), ("output", args["outputName"]), ("lookA", args["lookAName"]),
                      ("lookB", args["lookBName"])):
        t[key] = load_table("%s/%s_v001.lut16" % (folder, name), n)
    for name in ("SDRSoftness", "HdrRange", "HdrAmount", "Modifier_Bt2408Clamp", "CfLogAP1D65_LogC_Unity"):
        t[name] = load_table("%s/%s_v001.lut16" % (folder, name), n)
    out = []
    for ib in range(edge):
        for ig in range(edge):
            for ir in range(edge):
                x = np.array([ir, ig, ib], dtype=np.float64) / (edge - 1)
                out.extend(to16(v) for v in live_pixel(x, p, t))
    return {"cube": out}


COMMANDS = {name[4:]: fn for name, fn in globals().items() if name.startswith("cmd_")}

if __name__ == "__main__":
    print(json.dumps(COMMANDS[sys.argv[1]](json.loads(sys.argv[2]))))
