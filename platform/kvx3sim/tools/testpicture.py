#!/usr/bin/python3
"""Writes a test picture for an SDI input of the simulated board, in the form its "picture"
command reads as ycbcr422-10 (Cb Y0 Cr Y1 as 16-bit little-endian 10-bit codes, rows packed),
as an HD 4:2:2 signal carries it: seven 75 % colour bars over the top two thirds and a grey
ramp from black to white below, BT.709, narrow range.

usage: testpicture.py WIDTH HEIGHT FILE   (WIDTH even)"""
import sys

import numpy as np

KR, KB = 0.2126, 0.0722  # BT.709


def rgb(width, height):
    """The picture as R'G'B' from 0 to 1, height x width x 3."""
    bars = np.array([[1, 1, 1], [1, 1, 0], [0, 1, 1], [0, 1, 0], [1, 0, 1], [1, 0, 0], [0, 0, 1]])
    out = np.empty((height, width, 3))
    top = height * 2 // 3
    columns = np.minimum(np.arange(width) * 7 // width, 6)
    out[:top] = 0.75 * bars[columns][None, :, :]
    out[top:] = (np.arange(width) / max(1, width - 1))[None, :, None]
    return out


def ycbcr422_10(picture):
    r, g, b = picture[..., 0], picture[..., 1], picture[..., 2]
    y = KR * r + (1 - KR - KB) * g + KB * b
    cb = (b - y) / (2 * (1 - KB))
    cr = (r - y) / (2 * (1 - KR))
    y10 = np.rint(64 + 876 * y)
    # Chroma of each pixel pair from its first pixel (co-sited).
    cb10 = np.rint(512 + 896 * cb[:, 0::2])
    cr10 = np.rint(512 + 896 * cr[:, 0::2])
    height, width = y.shape
    out = np.empty((height, width * 2), dtype=np.uint16)
    out[:, 0::4] = cb10
    out[:, 1::4] = y10[:, 0::2]
    out[:, 2::4] = cr10
    out[:, 3::4] = y10[:, 1::2]
    return out


def main():
    if len(sys.argv) != 4 or int(sys.argv[1]) % 2:
        sys.exit(__doc__)
    width, height = int(sys.argv[1]), int(sys.argv[2])
    ycbcr422_10(rgb(width, height)).astype("<u2").tofile(sys.argv[3])


if __name__ == "__main__":
    main()
