"""The Colorfront personality's pairs of colour spaces and what a picture through each is due,
from the published formulas (BT.2100 HLG and PQ, BT.1886's gamma 2.4 for BT.709 SDR, the camera
makers' log curves and gamuts), written here independently of the stand-in tables' generator.

Light is relative to the common white: 1.0 is SDR white, HDR reference white (BT.2408's
203 cd/m²) and 100 % reflectance of a camera's scene. HLG is shown on a 1000 cd/m² display.

The personality brings each signal to the engine as its colour description says: narrow-range
video brought to full range, but for its wide-range spaces, which reach the engine at their
codes (the "Extended" spaces carry their narrow-range levels so, the wide camera logs their
published codes); in TV mode every signal comes as video, at 100/109 of it, and leaves lifted by
1.09. On SDI every signal is a 10-bit word, R'G'B' carried as Y'CbCr with the luma weights of
the space's colorimetry.

The README's list of the pairs that still lift their 75 % bars is read here as well."""
import math
import os
import re

import numpy as np

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", ".."))

# --- Gamuts ---------------------------------------------------------------------------------
D65 = (0.3127, 0.3290)
PRIMARIES = {
    "BT.709": [(0.640, 0.330), (0.300, 0.600), (0.150, 0.060)],
    "BT.2020": [(0.708, 0.292), (0.170, 0.797), (0.131, 0.046)],
    "P3 D65": [(0.680, 0.320), (0.265, 0.690), (0.150, 0.060)],
    "S-Gamut3": [(0.730, 0.280), (0.140, 0.855), (0.100, -0.050)],
    "S-Gamut3.Cine": [(0.766, 0.275), (0.225, 0.800), (0.089, -0.087)],
    "ALEXA Wide Gamut 3": [(0.6840, 0.3130), (0.2210, 0.8480), (0.0861, -0.1020)],
    "ALEXA Wide Gamut 4": [(0.7347, 0.2653), (0.1424, 0.8576), (0.0991, -0.0308)],
    "V-Gamut": [(0.730, 0.280), (0.165, 0.840), (0.100, -0.030)],
    "REDWideGamutRGB": [(0.780308, 0.304253), (0.121595, 1.493994), (0.095612, -0.084589)],
    "Cinema Gamut": [(0.740, 0.270), (0.170, 1.140), (0.080, -0.100)],
}


def _xyz(x, y):
    return np.array([x / y, 1.0, (1 - x - y) / y])


def rgb_to_xyz(gamut):
    p = np.stack([_xyz(*c) for c in PRIMARIES[gamut]], axis=1)
    return p * np.linalg.solve(p, _xyz(*D65))


def conversion(src, dst):
    """Linear RGB of one gamut to another (all of them D65)."""
    return np.linalg.inv(rgb_to_xyz(dst)) @ rgb_to_xyz(src)


LUMA = {"BT.709": (0.2126, 0.0722), "BT.2020": (0.2627, 0.0593)}  # Kr, Kb

# --- Encodings of linear light --------------------------------------------------------------
WHITE_NITS = 203.0
HLG_PEAK = 1000.0
HLG_A = 0.17883277
HLG_B = 1 - 4 * HLG_A
HLG_C = 0.5 - HLG_A * math.log(4 * HLG_A)
PQ_M1, PQ_M2 = 2610 / 16384, 2523 / 4096 * 128
PQ_C1, PQ_C2, PQ_C3 = 3424 / 4096, 2413 / 4096 * 32, 2392 / 4096 * 32
BT2100_Y = np.array([0.2627, 0.6780, 0.0593])


def pq_encode(nits):
    y = (np.clip(nits, 0, 10000) / 10000) ** PQ_M1
    return ((PQ_C1 + PQ_C2 * y) / (1 + PQ_C3 * y)) ** PQ_M2


def pq_decode(e):
    n = np.maximum(e, 0) ** (1 / PQ_M2)
    return 10000 * (np.maximum(n - PQ_C1, 0) / (PQ_C2 - PQ_C3 * n)) ** (1 / PQ_M1)


def hlg_oetf(e):
    e = np.maximum(e, 0)
    return np.where(e <= 1 / 12, np.sqrt(3 * e), HLG_A * np.log(np.maximum(12 * e - HLG_B, 1e-12)) + HLG_C)


def hlg_oetf_inverse(s):
    return np.where(s <= 0.5, s * s / 3, (np.exp((s - HLG_C) / HLG_A) + HLG_B) / 12)


HLG_GAMMA = 1.2 + 0.42 * math.log10(HLG_PEAK / 1000)


def hlg_to_light(signal):
    """BT.2100 HLG EOTF (no black lift), rgb in the last axis."""
    scene = hlg_oetf_inverse(np.asarray(signal, dtype=np.float64))
    ys = np.maximum(scene @ BT2100_Y, 0)[..., None]
    return HLG_PEAK * ys ** (HLG_GAMMA - 1) * scene / WHITE_NITS


def hlg_from_light(light):
    display = np.maximum(np.asarray(light, dtype=np.float64), 0) * WHITE_NITS / HLG_PEAK
    yd = np.maximum(display @ BT2100_Y, 1e-12)[..., None]
    return hlg_oetf(display * yd ** ((1 - HLG_GAMMA) / HLG_GAMMA))


def _logc4_constants():
    a = (2 ** 18 - 16) / 117.45
    b, c = (1023 - 95) / 1023, 95 / 1023
    s = (7 * math.log(2) * 2 ** (7 - 14 * c / b)) / (a * b)
    t = (2 ** (14 * (-c / b) + 6) - 64) / a
    return a, b, c, s, t


LOGC4 = _logc4_constants()

# One channel: linear light to code (the camera logs' curves take scene reflectance).
ENCODE = {
    "SDR": lambda v: np.maximum(v, 0) ** (1 / 2.4),
    "PQ": lambda v: pq_encode(v * WHITE_NITS),
    "S-Log3": lambda v: np.where(v >= 0.01125, 420 + np.log10(np.maximum(v + 0.01, 1e-12) / 0.19) * 261.5,
                                 v * (171.2102946929 - 95) / 0.01125 + 95) / 1023,
    "LogC3": lambda v: np.where(v > 0.010591, 0.247190 * np.log10(np.maximum(5.555556 * v + 0.052272, 1e-12))
                                + 0.385537, 5.367655 * v + 0.092809),
    "LogC4": lambda v: np.where(v >= LOGC4[4], (np.log2(np.maximum(LOGC4[0] * v + 64, 1e-12)) - 6) / 14 * LOGC4[1]
                                + LOGC4[2], (v - LOGC4[4]) / LOGC4[3] + LOGC4[2]),
    "V-Log": lambda v: np.where(v < 0.01, 5.6 * v + 0.125, 0.241514 * np.log10(np.maximum(v + 0.00873, 1e-12))
                                + 0.598206),
    "Log3G10": lambda v: np.where(v < -0.01, (v + 0.01) * 15.1927,
                                  0.224282 * np.log10(np.maximum((v + 0.01) * 155.975327 + 1, 1e-12))),
    # Canon's curves reach 100 % reflectance at 0.9 of their linear value.
    "Canon Log 2": lambda v: 0.092864125 + np.sign(v) * 0.24136077 * np.log10(1 + 87.099375 * np.abs(v / 0.9)),
    "Canon Log 3": lambda v: np.where(
        v / 0.9 < (0.097465473 - 0.12512219) / 1.9754798,
        0.12783901 - 0.36726845 * np.log10(np.maximum(1 - 14.98325 * v / 0.9, 1e-12)),
        np.where(v / 0.9 <= (0.15277891 - 0.12512219) / 1.9754798, 1.9754798 * v / 0.9 + 0.12512219,
                 0.12240537 + 0.36726845 * np.log10(np.maximum(1 + 14.98325 * v / 0.9, 1e-12)))),
}
_LIGHT_GRID = np.concatenate([-np.geomspace(0.5, 1e-7, 4000), [0.0], np.geomspace(1e-7, 400, 40000)])


def decode(encoding, code):
    """Code to linear light: the inverse of the encoding (numerically for the camera logs)."""
    code = np.asarray(code, dtype=np.float64)
    if encoding == "SDR":
        return np.maximum(code, 0) ** 2.4
    if encoding == "PQ":
        return pq_decode(code) / WHITE_NITS
    return np.interp(code, ENCODE[encoding](_LIGHT_GRID), _LIGHT_GRID)


# --- The spaces of the personality's two modes ----------------------------------------------
class Space:
    """encoding, gamut; `reach`: how its 10-bit word meets the engine: "video", narrow range
    brought to full (an "Extended" input's narrow-range levels come to the same), "extended" (an
    output's narrow-range levels in full-range words), "codes" (the word over the whole range is
    the code), "tv-video" and "tv-codes" (the same in TV mode, within 0..1.09); `coefficients`:
    the colorimetry of its Y'CbCr; `peak`, `p3`: an output's limits."""

    def __init__(self, encoding, gamut, reach, coefficients, peak=None, p3=False):
        self.encoding, self.gamut, self.reach, self.coefficients = encoding, gamut, reach, coefficients
        self.peak, self.p3 = peak, p3

    def light(self, words):
        codes = words / 1023 if self.reach.endswith("codes") else (words - 64) / 876
        if self.encoding == "HLG":
            return hlg_to_light(codes)
        return decode(self.encoding, codes)

    def words(self, light):
        if self.p3:  # brought into P3 (D65), as the BT.2020 space it is carried in
            p3 = light @ conversion(self.gamut, "P3 D65").T
            light = np.maximum(p3, 0) @ conversion("P3 D65", self.gamut).T
        if self.peak:
            light = np.minimum(light, self.peak / WHITE_NITS)
        code = hlg_from_light(light) if self.encoding == "HLG" else ENCODE[self.encoding](light)
        # The engine's results lie within 0..1 of the full range, TV mode's within 0..1.09.
        if self.reach == "video":
            words = 64 + 876 * np.clip(code, 0, 1)
        elif self.reach == "extended":
            words = np.clip(64 + 876 * code, 0, 1023)
        elif self.reach == "codes":
            words = 1023 * np.clip(code, 0, 1)
        elif self.reach == "tv-codes":
            words = 64 + 876 * np.clip((1023 * code - 64) / 876, 0, 1.09)
        else:
            words = 64 + 876 * np.clip(code, 0, 1.09)
        return np.clip(words, 4, 1019)  # SDI's video words


LIVE_IN = {
    "SDR BT.709 100 Nits": Space("SDR", "BT.709", "video", "BT.709"),
    "SDR Extended BT.709": Space("SDR", "BT.709", "video", "BT.709"),
    "PQ BT.2020 1000 Nits": Space("PQ", "BT.2020", "video", "BT.2020"),
    "PQ P3D65 1000 Nits": Space("PQ", "P3 D65", "video", "BT.2020"),
    "HLG BT.2100": Space("HLG", "BT.2020", "video", "BT.2020"),
    "HLG Extended BT.709": Space("HLG", "BT.709", "video", "BT.709"),
    "HLG Extended BT.2100": Space("HLG", "BT.2020", "video", "BT.2020"),
    "Sony SLog3 S-Gamut3": Space("S-Log3", "S-Gamut3", "codes", "BT.709"),
    "Sony SLog3 S-Gamut3 Cine": Space("S-Log3", "S-Gamut3.Cine", "codes", "BT.709"),
    "Sony SLog3 BT.2020": Space("S-Log3", "BT.2020", "codes", "BT.2020"),
    "ARRI Log C Wide Gamut": Space("LogC3", "ALEXA Wide Gamut 3", "video", "BT.709"),
    "ARRI LogC4 Wide Gamut 4": Space("LogC4", "ALEXA Wide Gamut 4", "video", "BT.709"),
    "Panasonic V-Log": Space("V-Log", "V-Gamut", "codes", "BT.709"),
    "RED Log3G10 Wide Gamut": Space("Log3G10", "REDWideGamutRGB", "video", "BT.709"),
    "Canon Log 2": Space("Canon Log 2", "Cinema Gamut", "codes", "BT.709"),
    "Canon Log 3": Space("Canon Log 3", "Cinema Gamut", "codes", "BT.709"),
}
LIVE_OUT = {
    "SDR BT.709 100 Nits": Space("SDR", "BT.709", "video", "BT.709"),
    "SDR Extended BT.709": Space("SDR", "BT.709", "extended", "BT.709"),
    "PQ BT.2020 1000 Nits": Space("PQ", "BT.2020", "video", "BT.2020", peak=1000),
    "PQ P3D65 1000 Nits": Space("PQ", "P3 D65", "video", "BT.2020", peak=1000),
    "HLG BT.2100": Space("HLG", "BT.2020", "video", "BT.2020"),
    "HLG Extended BT.709": Space("HLG", "BT.709", "extended", "BT.709"),
    "HLG Extended BT.2100": Space("HLG", "BT.2020", "extended", "BT.2020"),
    "Sony SLog3 S-Gamut3": Space("S-Log3", "S-Gamut3", "codes", "BT.709"),
    "Sony SLog3 BT.2020": Space("S-Log3", "BT.2020", "codes", "BT.709"),
    "ARRI Log C Wide Gamut": Space("LogC3", "ALEXA Wide Gamut 3", "video", "BT.709"),
    "ARRI LogC4 Wide Gamut 4": Space("LogC4", "ALEXA Wide Gamut 4", "video", "BT.709"),
}
TV_IN = {
    "SDR BT.709": Space("SDR", "BT.709", "tv-video", "BT.709"),
    "HLG BT.2020": Space("HLG", "BT.2020", "tv-video", "BT.2020"),
    "PQ BT.2020": Space("PQ", "BT.2020", "tv-video", "BT.2020"),
    "Sony SLog3 BT.2020": Space("S-Log3", "BT.2020", "tv-codes", "BT.709"),
}
TV_OUT = {
    "SDR BT.709": Space("SDR", "BT.709", "tv-video", "BT.709"),
    "HLG BT.2020": Space("HLG", "BT.2020", "tv-video", "BT.2020"),
    "PQ BT.2020": Space("PQ", "BT.2020", "tv-video", "BT.2020"),
    "PQ BT.2020 ConstrainP3": Space("PQ", "BT.2020", "tv-video", "BT.2020", p3=True),
    "Sony SLog3 BT.2020": Space("S-Log3", "BT.2020", "tv-codes", "BT.2020"),
}
MODES = {"Live": (LIVE_IN, LIVE_OUT), "TV": (TV_IN, TV_OUT)}

# The settings that choose other engine tables for some outputs: their configuration members
# and the outputs they act on ("-": the mode's plain choice).
SETTINGS = {
    "Live": {"-": ({"sdrPreview": False, "p3ColorspaceClamp": False}, LIVE_OUT),
             "sdrPreview": ({"sdrPreview": True, "p3ColorspaceClamp": False},
                            ("PQ BT.2020 1000 Nits", "PQ P3D65 1000 Nits", "HLG BT.2100", "HLG Extended BT.709",
                             "HLG Extended BT.2100")),
             "p3ColorspaceClamp": ({"sdrPreview": False, "p3ColorspaceClamp": True}, ("PQ BT.2020 1000 Nits",))},
    "TV": {"-": ({"clampToLegal": True}, TV_OUT),
           "clampToLegal false": ({"clampToLegal": False}, ("SDR BT.709", "HLG BT.2020"))},
}


def pairs():
    """(mode, input, output, setting) of every pair of both modes, with each setting that
    chooses other tables for its output."""
    return [(mode, i, o, name) for mode, (ins, _) in MODES.items() for name, (_, outs) in SETTINGS[mode].items()
            for i in ins for o in outs]


def members(mode, setting):
    return SETTINGS[mode][setting][0]


def due(mode, into, out_of, setting, words):
    """The R'G'B' words (rgb in the last axis) a pair is due for input words, and whether each
    colour lies in the output's gamut (no channel of its light below nothing): what becomes of
    the others (a camera's primaries, light below black) is a gamut mapping no formula gives.
    A clamp to P3 brings the output's colours into P3 first."""
    ins, outs = MODES[mode]
    src, dst = ins[into], outs[out_of]
    if members(mode, setting).get("p3ColorspaceClamp"):
        dst = Space(dst.encoding, dst.gamut, dst.reach, dst.coefficients, dst.peak, p3=True)
    light = src.light(np.asarray(words, dtype=np.float64)) @ conversion(src.gamut, dst.gamut).T
    held = light @ conversion(dst.gamut, "P3 D65").T if dst.p3 else light
    return dst.words(light), np.all(held >= -1e-4 * np.maximum(np.abs(held).max(axis=-1, keepdims=True), 1), axis=-1)


# --- Y'CbCr words ---------------------------------------------------------------------------
def ycbcr(rgb10, coefficients):
    """Y, Cb, Cr words of narrow-range R'G'B' words."""
    kr, kb = LUMA[coefficients]
    e = (np.asarray(rgb10, dtype=np.float64) - 64) / 876
    y = kr * e[..., 0] + (1 - kr - kb) * e[..., 1] + kb * e[..., 2]
    return 64 + 876 * y, 512 + 896 * (e[..., 2] - y) / (2 * (1 - kb)), 512 + 896 * (e[..., 0] - y) / (2 * (1 - kr))


def rgb_of(y10, cb10, cr10, coefficients):
    """Narrow-range R'G'B' words of Y, Cb, Cr words."""
    kr, kb = LUMA[coefficients]
    y = (np.asarray(y10, dtype=np.float64) - 64) / 876
    pb, pr = (np.asarray(cb10) - 512) / 896, (np.asarray(cr10) - 512) / 896
    r, b = y + 2 * (1 - kr) * pr, y + 2 * (1 - kb) * pb
    g = (y - kr * r - kb * b) / (1 - kr - kb)
    return 64 + 876 * np.stack([r, g, b], -1)


# --- The README's list ----------------------------------------------------------------------
README_LIST = re.compile(r"^\| (Live|TV) \| ([^|]+?) \| ([^|]+?) \| ([^|]+?) \| ([+-]\d+) \| ([^|]+?) \|$")


def readme_lifts():
    """{(mode, input, output, setting): worst figure} of the README's table of the pairs that
    still lift."""
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
        rows = [README_LIST.match(line.rstrip("\n")) for line in f]
    return {(m[1], m[2], m[3], m[4]): int(m[5]) for m in rows if m}
