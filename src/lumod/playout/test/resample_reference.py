"""Bilinear resampling of a 16-bit RGB picture in float32 with numpy, as the frame store's
fit describes it: source row (ih - 1) / nh * y, column (iw - 1) / nw * x, neighbours past the
last row or column repeat it, the result truncated.

usage: resample_reference.py in.raw iw ih nw nh out.raw (little-endian u16 R, G, B)"""
import sys

import numpy as np


def main():
    src, iw, ih, nw, nh, dst = sys.argv[1], *map(int, sys.argv[2:6]), sys.argv[6]
    p = np.fromfile(src, dtype="<u2").reshape(ih, iw, 3).astype(np.float32)
    sy = np.float32(ih - 1) / np.float32(nh) * np.arange(nh, dtype=np.float32)
    sx = np.float32(iw - 1) / np.float32(nw) * np.arange(nw, dtype=np.float32)
    r = np.minimum(sy.astype(np.int64), ih - 1)
    c = np.minimum(sx.astype(np.int64), iw - 1)
    fy = (sy - r.astype(np.float32))[:, None, None]
    fx = (sx - c.astype(np.float32))[None, :, None]
    r1 = np.minimum(r + 1, ih - 1)
    c1 = np.minimum(c + 1, iw - 1)
    one = np.float32(1)
    v = (p[r][:, c] * (one - fx) * (one - fy) + p[r][:, c1] * fx * (one - fy)
         + p[r1][:, c] * (one - fx) * fy + p[r1][:, c1] * fx * fy)
    np.clip(np.trunc(v), 0, 65535).astype("<u2").tofile(dst)


if __name__ == "__main__":
    main()
