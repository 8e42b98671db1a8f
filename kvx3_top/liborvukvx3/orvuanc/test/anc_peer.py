#!/usr/bin/python3
"""Peer of the anc tests, written from SMPTE ST 291 and RFC 8331 and the device's GUMP layout.

  anc_peer.py parity                  -> 256 parity words, one per line
  anc_peer.py checksums SEED COUNT    -> lines "did sid b0,b1,... checksum9"
  anc_peer.py gump OUT_F1 OUT_F2      -> writes two GUMP field buffers, prints what they hold
  anc_peer.py rtp OUT                 -> writes one RFC 8331 payload, prints what it holds
  anc_peer.py parse-rtp IN            -> parses an RTP field buffer written by the library
  anc_peer.py atc H M S F FPS DROP BG DBB1 DBB2 -> 16 ATC payload bytes (ST 12-1 bits, ST 12-2 UDW)
  anc_peer.py vitc-decode IN          -> digits, groups and CRC type of a 720-sample VITC line
  anc_peer.py v210 OUT_YUV            -> writes yuv422p10le 1920x1112 planes with ST 291 packets
                                         (ffmpeg's v210 encoder clips to 4..1019, so these planes
                                         are the reference for rows decoded by ffmpeg)
"""
import json
import random
import struct
import sys


def parity(b):
    ones = bin(b).count("1")
    return b | (0x100 if ones % 2 else 0x200)


def checksum9(words):
    s = sum(w & 0x1FF for w in words) & 0x1FF
    return s | (0 if s & 0x100 else 0x200)


def st291(did, sid, udw):
    words = [parity(did), parity(sid), parity(len(udw))] + [parity(b) for b in udw]
    return words + [checksum9(words)]


def gump(did, sid, udw, line, luma=True, raw=False, hanc=False):
    b1 = 0x80 | (0x40 if raw else 0) | (0x20 if luma else 0) | (0x10 if hanc else 0) | ((line >> 7) & 0x0F)
    body = struct.pack("BBBBBB", 0xFF, b1, line & 0x7F, did, sid, len(udw)) + bytes(udw)
    return body + struct.pack("B", (did + sid + len(udw) + sum(udw)) & 0xFF)


def pack10(words):
    bits = "".join(format(w & 0x3FF, "010b") for w in words)
    bits += "0" * (-len(bits) % 32)
    return [int(bits[i:i + 32], 2) for i in range(0, len(bits), 32)]


def rtp_packet(c, line, offset, s, stream, words):
    header = (c << 31) | ((line & 0x7FF) << 20) | ((offset & 0xFFF) << 8) | (s << 7) | (stream & 0x7F)
    return [header] + pack10(words)


def main():
    mode = sys.argv[1]
    if mode == "parity":
        for b in range(256):
            print(parity(b))
    elif mode == "checksums":
        rng = random.Random(int(sys.argv[2]))
        for _ in range(int(sys.argv[3])):
            did, sid = rng.randrange(256), rng.randrange(256)
            udw = [rng.randrange(256) for _ in range(rng.randrange(256))]
            print(did, sid, ",".join(map(str, udw)) or "-", checksum9(st291(did, sid, udw)[:-1]))
    elif mode == "gump":
        f1 = gump(0x60, 0x60, list(range(16)), 9) + gump(0x61, 0x01, [0x96, 0x69, 0x08], 10, luma=False) + \
            gump(0x52, 0x51, [0x20] + [0] * 7, 11) + gump(0, 0, [16] * 255, 21, raw=True) + gump(0, 0, [16] * 100, 21, raw=True)
        f2 = gump(0x41, 0x05, [1, 2, 3], 572, hanc=True) + gump(0x61, 0x02, [0x15, 0x80, 0x80], 284)
        open(sys.argv[2], "wb").write(f1 + bytes(64))
        open(sys.argv[3], "wb").write(f2 + bytes(64))
        print(json.dumps([[0x60, 0x60, 9, 1, 0, 16], [0x61, 0x01, 10, 0, 0, 3], [0x52, 0x51, 11, 1, 0, 8],
                          [0, 0, 21, 1, 0, 355], [0x41, 0x05, 572, 1, 0, 3], [0x61, 0x02, 284, 1, 0, 3]]))
    elif mode == "rtp":
        content = rtp_packet(0, 9, 0xFFD, 1, 0, st291(0x41, 0x05, [1, 2, 3])) + \
            rtp_packet(1, 13, 0xFFD, 1, 1, st291(0x61, 0x01, list(range(12)))) + \
            rtp_packet(0, 20, 0x123, 1, 2, st291(0x44, 0x04, list(range(200))))
        header = [(2 << 30) | (1 << 23) | (100 << 16) | 7, 4321, 0xCAFE, len(content) * 4, (3 << 24) | (2 << 22)]
        open(sys.argv[2], "wb").write(struct.pack(">%dI" % (5 + len(content)), *(header + content)))
        print(json.dumps([[0x41, 0x05, 9, 1, 0, 3], [0x61, 0x01, 13, 0, 1, 12], [0x44, 0x04, 20, 1, 2, 200]]))
    elif mode == "parse-rtp":
        data = open(sys.argv[2], "rb").read()
        out, off = [], 0
        while off + 20 <= len(data):
            w0, ts, ssrc, w3, w4 = struct.unpack_from(">5I", data, off)
            if w0 >> 30 != 2:
                break
            length, count, field, marker = w3 & 0xFFFF, w4 >> 24, (w4 >> 22) & 3, (w0 >> 23) & 1
            words = struct.unpack_from(">%dI" % (length // 4), data, off + 20)
            bits = "".join(format(w, "032b") for w in words)
            packets, pos = [], 0
            for _ in range(count):
                hdr = int(bits[pos:pos + 32], 2)
                pos += 32
                ten = lambda k: int(bits[pos + 10 * k:pos + 10 * k + 10], 2)
                did, sid, dc = ten(0) & 0xFF, ten(1) & 0xFF, ten(2) & 0xFF
                allw = [ten(k) for k in range(dc + 4)]
                ok = all(w == parity(w & 0xFF) for w in allw[:-1]) and allw[-1] == checksum9(allw[:-1])
                packets.append([hdr >> 31, (hdr >> 20) & 0x7FF, did, sid, dc, ok])
                pos += (10 * (dc + 4) + 31) // 32 * 32
            out.append({"marker": marker, "field": field, "count": count, "packets": packets})
            off += 20 + length
            off += (-off) % 8
        print(json.dumps(out))
    elif mode == "atc":
        h, m, sec, f, fps, drop, bg, dbb1, dbb2 = (int(a, 0) for a in sys.argv[2:11])
        # ST 12-1: frame-pair counting above 30 fps, the field flag marks the second frame.
        field = 0
        if fps > 30:
            field, f = f & 1, f // 2
        nib = [f % 10, f // 10 | (drop << 2), sec % 10, sec // 10, m % 10, m // 10, h % 10, h // 10]
        # Polarity / field flag: bit 27 (second tens bit 3) at 30/60 fps, bit 59 (hour tens bit 3) at 25/50.
        if fps in (25, 50):
            nib[7] |= field << 3
        else:
            nib[3] |= field << 3
        groups = [(bg >> (4 * i)) & 0xF for i in range(8)]
        dbb = [(dbb1 >> i) & 1 for i in range(8)] + [(dbb2 >> i) & 1 for i in range(8)]
        udw = []
        for i in range(8):
            udw.append(nib[i] << 4 | dbb[2 * i] << 3)
            udw.append(groups[i] << 4 | dbb[2 * i + 1] << 3)
        print(" ".join("%02X" % b for b in udw))
    elif mode == "vitc-decode":
        s = open(sys.argv[2], "rb").read()
        hi = lambda i: s[i] > 102
        first = next(i for i in range(11, 30) if hi(i))
        point, bits = first + 3, []
        for _ in range(9):
            start = next(i for i in range(point + 1, point + 8) if not hi(i))
            bits += [1, 0] + [1 if hi(start + o) else 0 for o in (11, 18, 26, 33, 41, 48, 56, 63)]
            point = start + 71
        reg = 0
        for b in bits:
            reg = ((reg << 1) | (b ^ (reg >> 7))) & 0xFF
        data = [sum(bits[10 * g + 2 + k] << k for k in range(8)) for g in range(8)]
        print(json.dumps({"digits": [d & 0xF for d in data], "groups": [d >> 4 for d in data], "crc": reg}))
    elif mode == "v210":
        # 1920 x 1112 yuv422p10le planes: Y, then Cb, then Cr (960 wide each).
        width, height = 1920, 1112
        y = [[64] * width for _ in range(height)]
        cb = [[512] * (width // 2) for _ in range(height)]
        cr = [[512] * (width // 2) for _ in range(height)]
        luma = [0x000, 0x3FF, 0x3FF] + st291(0x60, 0x60, list(range(16)))
        chroma = [0x000, 0x3FF, 0x3FF] + st291(0x61, 0x02, [0x89, 0x94, 0x2C])
        row = 8  # SMPTE line 9 of the tall 1080 raster
        for k, w in enumerate(luma):
            y[row][k] = w
        for k, w in enumerate(chroma):  # chroma word k sits on Cb (even k) or Cr (odd k)
            (cb if k % 2 == 0 else cr)[row][k // 2] = w
        with open(sys.argv[2], "wb") as f:
            for plane in (y, cb, cr):
                for r in plane:
                    f.write(struct.pack("<%dH" % len(r), *r))
    else:
        sys.exit("unknown mode " + mode)


if __name__ == "__main__":
    main()
