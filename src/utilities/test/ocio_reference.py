"""OpenColorIO reference values for the LUT reader tests.

  transforms FILE        for each LUT in FILE, the values OpenColorIO's processor of
                         that LUT alone gives at its grid points: a line "LUT3D N" then
                         N^3 lines red fastest, or "LUT1D L" then L lines
  apply FILE N           the whole file applied (tetrahedral) at an N-point grid,
                         red fastest
  applyeach N FILE...    the same for each file in turn, one block of N^3 lines each
  apply1d FILE L         the whole file applied (linear) at L grey inputs 0..1
  spi1d FILE L           writes an spi1d file of L entries (3 components)
  spi3d FILE N           writes an spi3d file of edge N, entries not in table order
"""
import sys

import numpy as np
import PyOpenColorIO as ocio


def processor_for(transform):
    return ocio.Config.CreateRaw().getProcessor(transform).getDefaultCPUProcessor()


def file_processor(path, interpolation=ocio.INTERP_TETRAHEDRAL):
    t = ocio.FileTransform(src=path, interpolation=interpolation)
    return ocio.Config.CreateRaw().getProcessor(t)


def grid(n):
    k = np.arange(n, dtype=np.float64) / (n - 1)
    b, g, r = np.meshgrid(k, k, k, indexing="ij")
    return np.stack([r.ravel(), g.ravel(), b.ravel()], axis=1).astype(np.float32)


def emit(values):
    rows = values.reshape(-1, 3).astype(np.float64).tolist()
    sys.stdout.write("".join("%.9g %.9g %.9g\n" % tuple(row) for row in rows))


def transforms(path):
    group = file_processor(path, ocio.INTERP_BEST).createGroupTransform()
    for t in group:
        if t.getTransformType() == ocio.TRANSFORM_TYPE_LUT3D:
            n = t.getGridSize()
            pts = grid(n)
            processor_for(t).applyRGB(pts)
            print("LUT3D %d" % n)
            emit(pts)
        elif t.getTransformType() == ocio.TRANSFORM_TYPE_LUT1D:
            n = t.getLength()
            k = (np.arange(n, dtype=np.float64) / (n - 1)).astype(np.float32)
            pts = np.stack([k, k, k], axis=1).copy()
            processor_for(t).applyRGB(pts)
            print("LUT1D %d" % n)
            emit(pts)


def apply(path, n):
    pts = grid(n)
    file_processor(path).getDefaultCPUProcessor().applyRGB(pts)
    emit(pts)


def apply1d(path, length):
    k = (np.arange(length, dtype=np.float64) / (length - 1)).astype(np.float32)
    pts = np.stack([k, k, k], axis=1).copy()
    file_processor(path, ocio.INTERP_LINEAR).getDefaultCPUProcessor().applyRGB(pts)
    emit(pts)


def curve(x):
    return np.stack([x ** 2.2, x ** 1.8 * 0.9, np.sqrt(x)], axis=-1)


def write_spi1d(path, length):
    x = np.arange(length, dtype=np.float64) / (length - 1)
    with open(path, "w") as f:
        f.write("Version 1\nFrom 0.0 1.0\nLength %d\nComponents 3\n{\n" % length)
        for r, g, b in curve(x):
            f.write("    %.9f %.9f %.9f\n" % (r, g, b))
        f.write("}\n")


def write_spi3d(path, n):
    k = np.arange(n, dtype=np.float64) / (n - 1)
    with open(path, "w") as f:
        f.write("SPILUT 1.0\n3 3\n%d %d %d\n" % (n, n, n))
        # Blue index slowest on purpose: the reader must place entries by index.
        for b in range(n):
            for r in range(n):
                for g in range(n):
                    vr, vg, vb = k[r] ** 2.0, (k[g] + k[b]) / 2.0, k[b] * k[r]
                    f.write("%d %d %d %.9f %.9f %.9f\n" % (r, g, b, vr, vg, vb))


def main(argv):
    mode = argv[1]
    if mode == "transforms":
        transforms(argv[2])
    elif mode == "apply":
        apply(argv[2], int(argv[3]))
    elif mode == "applyeach":
        for path in argv[3:]:
            apply(path, int(argv[2]))
    elif mode == "apply1d":
        apply1d(argv[2], int(argv[3]))
    elif mode == "spi1d":
        write_spi1d(argv[2], int(argv[3]))
    elif mode == "spi3d":
        write_spi3d(argv[2], int(argv[3]))
    else:
        sys.exit("unknown mode " + mode)


if __name__ == "__main__":
    main(sys.argv)
