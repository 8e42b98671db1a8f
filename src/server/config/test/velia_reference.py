"""Independent BT.2100 reference for the Velia tests, written from ITU-R BT.2100 with numpy.

Reads a JSON request on standard input and prints JSON answers:
  {"levels": [...]}  -> PQ/HLG single-value functions and level conversions at those inputs
  {"table": {"pk":..,"pa":..,"qk":..,"qa":..,"hr":..}} -> the five values after every change of
                        conversion (row: new 1..8, column: old 1..8)
"""
import json
import sys

import numpy as np

M1, M2 = 2610 / 16384, 2523 / 4096 * 128
C1, C2, C3 = 3424 / 4096, 2413 / 4096 * 32, 2392 / 4096 * 32
A = 0.17883277
B = 1 - 4 * A
C = 0.5 - A * np.log(4 * A)
PEAK = 1000.0


def signed(f, x):
    return np.sign(x) * f(np.abs(x))


def pq_eotf(e):
    p = e ** (1 / M2)
    return 10000 * (np.maximum(p - C1, 0) / (C2 - C3 * p)) ** (1 / M1)


def pq_inverse_eotf(y):
    t = (y / 10000) ** M1
    return ((C1 + C2 * t) / (1 + C3 * t)) ** M2


def hlg_oetf(e):
    return np.where(e <= 1 / 12, np.sqrt(3 * e), A * np.log(np.maximum(12 * e - B, 1e-12)) + C)


def hlg_inverse_oetf(v):
    return np.where(v <= 0.5, v * v / 3, (np.exp((v - C) / A) + B) / 12)


def gamma(peak):
    return 1.2 + 0.42 * np.log10(peak / 1000)


def hlg_to_pq(level):
    # A grey HLG signal shown on a 1000 cd/m2 display, re-expressed as a PQ signal.
    scene = hlg_inverse_oetf(level / 100)
    light = PEAK * scene ** gamma(PEAK)
    return 100 * pq_inverse_eotf(light)


def pq_to_hlg(level):
    light = pq_eotf(level / 100)
    scene = (light / PEAK) ** (1 / gamma(PEAK))
    return 100 * hlg_oetf(scene)


def levels(values):
    x = np.array(values, dtype=float)
    return {
        "oetf_hlg": signed(hlg_oetf, x).tolist(),
        "oetf_inverse_hlg": signed(hlg_inverse_oetf, x).tolist(),
        "eotf_pq": signed(pq_eotf, x).tolist(),
        "eotf_inverse_pq": signed(pq_inverse_eotf, x * 10000).tolist(),
        "pq_to_hlg": [float(pq_to_hlg(v * 100)) for v in np.abs(x)],
        "hlg_to_pq": [float(hlg_to_pq(v * 100)) for v in np.abs(x)],
    }


# The change table as written in the product description: row new, column old.
TABLE = [
    ["-", "swap", "-", "HR>H, PK>H", "HR>H; swap, preKnee = H(QK)", "HR>H, PK>H", "reset", "HR>H, reset"],
    ["swap", "-", "swap", "HR>H; swap, postKnee = H(PK)", "HR>H, QK>H", "HR>H; swap, postKnee = H(PK)", "reset", "HR>H, reset"],
    ["-", "swap", "-", "HR>H, PK>H", "HR>H; swap, preKnee = H(QK)", "HR>H, PK>H", "reset", "HR>H, reset"],
    ["HR>P, PK>P", "HR>P; swap, preKnee = P(QK)", "HR>P, PK>P", "-", "swap", "-", "HR>P, reset", "reset"],
    ["HR>P; swap, postKnee = P(PK)", "HR>P, QK>P", "HR>P; swap, postKnee = P(PK)", "swap", "-", "swap", "HR>P, reset", "reset"],
    ["HR>P, PK>P", "HR>P; swap, preKnee = P(QK)", "HR>P, PK>P", "-", "swap", "-", "HR>P, reset", "-"],
    ["reset", "reset", "reset", "HR>H, reset", "HR>H, reset", "HR>H, reset", "-", "HR>H, swap"],
    ["HR>P, reset", "HR>P, reset", "HR>P, reset", "reset", "reset", "-", "HR>P, swap", "-"],
]

FUNCTIONS = {"H": pq_to_hlg, "P": hlg_to_pq}


def apply(cell, v):
    pk, pa, qk, qa, hr = v["pk"], v["pa"], v["qk"], v["qa"], v["hr"]
    out = dict(pk=pk, pa=pa, qk=qk, qa=qa, hr=hr)
    for action in [a.strip() for part in cell.split(";") for a in part.split(",")]:
        if action == "-":
            continue
        if action == "swap":
            out.update(pk=qk, pa=qa, qk=pk, qa=pa)
        elif action == "reset":
            out.update(pk=100, pa=0, qk=100, qa=0)
        elif action.startswith("HR>"):
            out["hr"] = float(FUNCTIONS[action[3]](hr))
        elif action.startswith("PK>"):
            out["pk"] = float(FUNCTIONS[action[3]](pk))
        elif action.startswith("QK>"):
            out["qk"] = float(FUNCTIONS[action[3]](qk))
        elif action.startswith("preKnee = "):
            out["pk"] = float(FUNCTIONS[action[10]](qk))
        elif action.startswith("postKnee = "):
            out["qk"] = float(FUNCTIONS[action[11]](pk))
        else:
            raise ValueError(action)
    # The model keeps knees within 0..100 and the reference level within 1..109.
    for key in ("pk", "qk"):
        out[key] = min(max(out[key], 0), 100)
    out["hr"] = min(max(out["hr"], 1), 109)
    return [out["pk"], out["pa"], out["qk"], out["qa"], out["hr"]]


def main():
    request = json.load(sys.stdin)
    with np.errstate(all="ignore"):
        if "levels" in request:
            print(json.dumps(levels(request["levels"])))
        else:
            v = request["table"]
            print(json.dumps([[apply(cell, v) for cell in row] for row in TABLE]))


main()
