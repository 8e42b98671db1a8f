"""Writes a LUT set of the parametric engine for tests.

usage: make_lutset.py FOLDER N MODE [--version V] [--zlib all|none|alternate]
                      [--missing NAME] [--truncate NAME] [--corrupt NAME] [--zlib-as-raw NAME]

MODE constant: every table holds one code of its own (listed in FOLDER/manifest.txt as
"name code"), so a rendered value names the table consulted last.
MODE identity: tables are identities in the working space: a table looked up with
values pre-multiplied by 0.56 returns the value before the multiplication.

Files are N^3 points of three little-endian int16 codes, red fastest, raw or zlib.
"""
import argparse
import math
import os
import sys
import zlib

import numpy as np

INPUTS = [
    "Slog3Sgamut3_CfLogAP1D65", "Slog3Sgamut3Cine_CfLogAP1D65", "Slog3BT2020_CfLogAP1D65", "LogC_CfLogAP1D65",
    "LogC4_CfLogAP1D65", "Vlog_CfLogAP1D65", "RedLog3G10_CfLogAP1D65", "CanonLog2_CfLogAP1D65",
    "CanonLog3_CfLogAP1D65", "HDR10_CfLogAP1D65", "HLG_CfLogAP1D65", "HLG709_Extended_CfLogAP1D65",
    "HLG_Extended_CfLogAP1D65", "BT709_CfLogAP1D65", "BT709_Extended_CfLogAP1D65", "P3D65HDR_CfLogAP1D65",
    "P3DciGamma26_CfLogAP1D65", "XYZGamma26_CfLogAP1D65", "ACEScct_CfLogAP1D65",
]
INPUTS += [n + "_Unity" for n in (
    "BT709_CfLogAP1D65", "BT709_Extended_CfLogAP1D65", "HDR10_CfLogAP1D65", "HLG_CfLogAP1D65",
    "HLG709_Extended_CfLogAP1D65", "HLG_Extended_CfLogAP1D65", "Slog3Sgamut3_CfLogAP1D65",
    "Slog3BT2020_CfLogAP1D65", "LogC_CfLogAP1D65", "LogC4_CfLogAP1D65", "P3DciGamma26_CfLogAP1D65",
    "XYZGamma26_CfLogAP1D65", "ACEScct_CfLogAP1D65")]
OUTPUTS = ["CfLogAP1D65_" + n for n in (
    "HDR1000", "HDR10_Clamp100", "HDR1000_ConstrainP3", "P3D65PQ", "P3D65PQ_Clamp100", "HLG", "HLG_Clamp100",
    "HLG709_Extended", "HLG709_Extended_Clamp100", "HLG_Extended", "HLG_Extended_Clamp100", "Slog3Sgamut3",
    "Slog3BT2020", "BT709", "BT709_Extended", "LogC", "LogC4", "P3DciGamma26", "XYZGamma26", "ACEScct",
    "BT709_Unity", "BT709_Extended_Unity", "HDR10_Unity", "HDR10_ConstrainP3_Unity", "P3D65PQ_Unity",
    "HDR48", "HDR48_ConstrainP3", "HDR100", "HDR100_ConstrainP3", "HDR300", "HDR300_ConstrainP3", "HDR600",
    "HDR600_ConstrainP3", "HDR2000", "HDR2000_ConstrainP3", "HDR4000", "HDR4000_ConstrainP3", "HLG_Unity",
    "HLG709_Extended_Unity", "HLG_Extended_Unity", "Slog3Sgamut3_Unity", "Slog3BT2020_Unity", "LogC_Unity",
    "LogC4_Unity", "P3DciGamma26_Unity", "XYZGamma26_Unity", "ACEScct_Unity")]
ADJUSTMENTS = ["SDRSoftness", "HdrRange", "HdrAmount", "Modifier_Bt2408Clamp", "tvmode_constrain_rec709",
               "tvmode_constrain_p3"]
LOOKS = ["MasterBroadcastD", "MasterBroadcastS", "FilmAgfa", "ArriK1S1", "FilmBleach", "FilmClassic",
         "FilmEktachrome", "FilmBlended", "FilmBlendedLowCon", "FilmFujiDI", "FilmFujiXD", "FilmGeneric",
         "FilmKodachrome", "MasterBroadcast", "MasterLook", "MasterLookBright", "MasterLookCool",
         "MasterLookLowCon", "MasterLookSoftColor", "MasterLookVivid", "MasterLookWarm", "MasterPastelD60",
         "MasterPastelD65", "FilmReversalClassic"]
CURVES = ["rec2020_hlg_extended_To_rec2020_pq", "rec2020_pq_To_rec2020_hlg_extended", "RollUpCurveTableHigh",
          "RollUpCurveTableLow", "RollDownCurveTableHigh", "RollDownCurveTableLow"]
TV = ["TvMode2_Input_Rec709Extended", "TvMode2_Input_rec2020_hlg_extended", "TvMode2_Input_Rec2020PQ1000",
      "TvMode2_Input_Slog2020", "TvMode2_Output_rec709_legal", "TvMode2_Output_rec709_extended",
      "TvMode2_Output_rec2020_hlg_legal", "TvMode2_Output_rec2020_hlg_extended", "TvMode2_Output_HDR10",
      "TvMode2_Output_HDR10_ConstrainP3", "TvMode2_Output_Slog2020", "TvMode2_DownAmbientSurroundTransform",
      "TvMode2_UpAmbientSurroundTransform"]
TV_SCALED = ["TvMode2_" + n + "_Scaled" for n in (
    "DownDynamicRange", "HdrToSdrTransformNorm", "HdrToSdrTransformRT", "KneeDownTransformHDR",
    "KneeDownTransformSDR", "KneeUpTransformHDR", "KneeUpTransformSDR", "SdrToHdrTransformNorm",
    "SdrToHdrTransformRT", "HdrUnityRemapTransform", "SdrUnityRemapTransform", "UpDynamicRange",
    "UpColorfulness", "DownColorfulness")]

ALL = INPUTS + OUTPUTS + ADJUSTMENTS + LOOKS + CURVES + TV + TV_SCALED
assert len(ALL) == 142

# Tables looked up with the signal itself (not a working-space value x 0.56).
SIGNAL_INDEXED = set(INPUTS) | {"SDRSoftness", "Modifier_Bt2408Clamp"} | set(TV)


def code_of(value):
    """The int16 code that stands for a value (0 for 0)."""
    if value == 0:
        return 0
    k = 16000 + 3200 * math.log10(abs(value))
    k = int(max(1, min(32767, round(k))))
    return k if value > 0 else -k


def lattice(n):
    axis = np.arange(n, dtype=np.float64) / (n - 1)
    b, g, r = np.meshgrid(axis, axis, axis, indexing="ij")
    return np.stack([r, g, b], axis=-1).reshape(-1, 3)


def codes_for(values):
    v = np.asarray(values, dtype=np.float64)
    out = np.zeros(v.shape, dtype=np.int64)
    nz = v != 0
    k = np.clip(np.round(16000 + 3200 * np.log10(np.abs(v[nz]))), 1, 32767)
    out[nz] = np.where(v[nz] > 0, k, -k)
    return out.astype("<i2")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("folder")
    ap.add_argument("n", type=int)
    ap.add_argument("mode", choices=["constant", "identity"])
    ap.add_argument("--version", type=int, default=1)
    ap.add_argument("--zlib", choices=["all", "none", "alternate"], default="alternate")
    ap.add_argument("--missing", action="append", default=[])
    ap.add_argument("--truncate", action="append", default=[])
    ap.add_argument("--corrupt", action="append", default=[])
    ap.add_argument("--zlib-as-raw", action="append", default=[])
    ap.add_argument("--only", action="append", default=[])
    args = ap.parse_args()

    os.makedirs(args.folder, exist_ok=True)
    n = args.n
    points = lattice(n)
    manifest = []
    names = args.only or ALL
    for index, name in enumerate(names):
        if name in args.missing:
            continue
        if args.mode == "constant":
            # Distinct values from 0.05 up, far enough apart to differ at 16 bits.
            value = 0.05 + 0.006 * ALL.index(name)
            code = code_of(value)
            data = np.full(n * n * n * 3, code, dtype="<i2").tobytes()
            manifest.append("%s %d" % (name, code))
        else:
            scale = 1.0 if name in SIGNAL_INDEXED else 1.0 / 0.56
            data = codes_for(points * scale).reshape(-1).tobytes()
        path = os.path.join(args.folder, "%s_v%03d.lut16" % (name, args.version))
        if name in args.truncate:
            payload = data[: len(data) // 2]
        elif name in args.corrupt:
            payload = b"\x78\x00" + zlib.compress(data)[2:]  # header check fails
        elif name in args.zlib_as_raw:
            packed = zlib.compress(data, 9)
            payload = packed + b"\x00" * (len(data) - len(packed))
            assert len(payload) == len(data)
        elif args.zlib == "all" or (args.zlib == "alternate" and index % 2 == 1):
            payload = zlib.compress(data, 6)
        else:
            payload = data
        with open(path, "wb") as f:
            f.write(payload)
    with open(os.path.join(args.folder, "manifest.txt"), "w") as f:
        f.write("\n".join(manifest) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
