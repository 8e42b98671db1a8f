"""Writes the files of the BBC and NBCU LUT sets and the camera-log decoder for tests, in the
formats the system image delivers them.

usage:
  make_lutset_fixture.py table PATH PATTERN [--bytes N]
      a ".bin16b3d" 3D table: 33^3 points of three little-endian uint16, red fastest;
      --bytes cuts or pads the file to N bytes.
  make_lutset_fixture.py iosetup PATH [KEY=VALUE ...] [--raw TEXT] [--nul-tail TEXT]
      "iosetup.json" with the given string members ("input colorimetry=BT.2020" ...);
      --raw writes TEXT as it stands instead; --nul-tail appends a NUL byte and TEXT.
  make_lutset_fixture.py decoder PATH
      a 1024-entry 1D ".cube" (the camera-log decoder's form).

PATTERN of a table (values of lattice point (r, g, b), each 0..32, x = k / 32):
  identity   round(x * 65535) on each axis
  warm       (x_r^0.8, 0.9 x_g + 0.1 x_r, x_b^1.25): channels mix
  cool       (x_r^1.25, x_g^0.9, 0.9 x_b + 0.1 x_g)
  index      entry n holds (n mod 65536, 7n mod 65536, 13n mod 65536)
  constant:R,G,B  every entry holds the given codes
"""
import json
import sys

import numpy as np

EDGE = 33


def lattice():
    k = np.arange(EDGE, dtype=np.float64) / (EDGE - 1)
    b, g, r = np.meshgrid(k, k, k, indexing="ij")  # [b][g][r]: red varies fastest
    return r, g, b


def table_values(pattern):
    """An (EDGE^3, 3) array of uint16 in file order."""
    n = EDGE ** 3
    if pattern == "index":
        i = np.arange(n, dtype=np.int64)
        return np.stack([i % 65536, (7 * i) % 65536, (13 * i) % 65536], axis=1).astype(np.uint16)
    if pattern.startswith("constant:"):
        rgb = [int(v) for v in pattern.split(":", 1)[1].split(",")]
        return np.tile(np.array(rgb, dtype=np.uint16), (n, 1))
    r, g, b = lattice()
    if pattern == "identity":
        out = np.stack([r, g, b], axis=-1)
    elif pattern == "warm":
        out = np.stack([r ** 0.8, 0.9 * g + 0.1 * r, b ** 1.25], axis=-1)
    elif pattern == "cool":
        out = np.stack([r ** 1.25, g ** 0.9, 0.9 * b + 0.1 * g], axis=-1)
    else:
        raise SystemExit("unknown pattern " + pattern)
    return np.round(np.clip(out, 0.0, 1.0) * 65535).reshape(n, 3).astype(np.uint16)


def write_table(path, pattern, size=None):
    data = table_values(pattern).astype("<u2").tobytes()
    if size is not None:
        data = data[:size] + b"\0" * max(0, size - len(data))
    with open(path, "wb") as f:
        f.write(data)


def write_iosetup(path, members, raw=None, nul_tail=None):
    text = raw if raw is not None else json.dumps(members, indent=4)
    data = text.encode("utf-8")
    if nul_tail is not None:
        data += b"\0" + nul_tail.encode("utf-8")
    with open(path, "wb") as f:
        f.write(data)


def write_decoder(path):
    x = np.arange(1024, dtype=np.float64) / 1023
    y = 0.05 + 0.9 * x ** 0.6
    with open(path, "w") as f:
        f.write('TITLE "test decoder"\nLUT_1D_SIZE 1024\n')
        for v in y:
            f.write("%.6f %.6f %.6f\n" % (v, v, v))


def main(argv):
    if len(argv) < 2:
        raise SystemExit(__doc__)
    kind, path, rest = argv[0], argv[1], argv[2:]
    if kind == "table":
        size = None
        if "--bytes" in rest:
            size = int(rest[rest.index("--bytes") + 1])
        write_table(path, rest[0], size)
    elif kind == "iosetup":
        members, raw, tail, i = {}, None, None, 0
        while i < len(rest):
            if rest[i] == "--raw":
                raw, i = rest[i + 1], i + 2
            elif rest[i] == "--nul-tail":
                tail, i = rest[i + 1], i + 2
            else:
                key, value = rest[i].split("=", 1)
                members[key] = value
                i += 1
        write_iosetup(path, members, raw, tail)
    elif kind == "decoder":
        write_decoder(path)
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
