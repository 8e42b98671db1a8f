// CLUTHandler: tetrahedral interpolation, resampling and rendering.
#include "lut_handler.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Clamps to [0, 1] (NaN to 0) and scales, rounding halves away from zero.
template <typename T>
T scaled(double v, double fullScale)
{
    // Written as a negated comparison so that NaN, which fails every comparison, takes this branch
    // too and never reaches lround.
    if (!(v > 0.0))
        v = 0.0;
    else if (v > 1.0)
        v = 1.0;
    return static_cast<T>(std::lround(v * fullScale));
}

// Position in a table of entries 0..last where input x (0..1) falls, the table covering the
// domain min..max: inputs outside the domain take its ends.
double tablePosition(double x, double min, double max, int last)
{
    // With the domain 0..2 and last = 32, the input 0.5 gives t = 0.25 and position 8. An empty
    // domain divides by zero; the clamps below turn the resulting NaN or infinity into one of the
    // table's ends.
    double t = (x - min) / (max - min);
    if (!(t > 0.0))
        t = 0.0;
    else if (t > 1.0)
        t = 1.0;
    return t * last;
}

// One component of a 1D table read linearly at position p (0..last).
double linearAt(const RGBValues<double>* table, int last, double RGBValues<double>::*component, double p)
{
    // Position 2.25 reads entries 2 and 3 with the fraction 0.25. At p = last there is no next
    // entry, so both reads take the last one.
    const int k = std::min(static_cast<int>(p), last);
    const double a = table[k].*component;
    const double b = table[k < last ? k + 1 : k].*component;
    return getInterpolatedValue(a, b, p - k);
}

// A 1D table of `size` entries covering domain d, read linearly at the grey input x.
RGBValues<double> curveAt(const RGBValues<double>* table, int size, const LutDomain& d, double x)
{
    const int last = size - 1;
    return {linearAt(table, last, &RGBValues<double>::r, tablePosition(x, d.min.r, d.max.r, last)),
            linearAt(table, last, &RGBValues<double>::g, tablePosition(x, d.min.g, d.max.g, last)),
            linearAt(table, last, &RGBValues<double>::b, tablePosition(x, d.min.b, d.max.b, last))};
}

// The product is formed in 64 bits, so a large edge cannot wrap round to a matching count. 1290 is
// the largest edge whose cube (2146689000) still fits a 32-bit int.
bool tableConsistent3D(int edge, int entries)
{
    return edge >= 1 && edge <= 1290 && static_cast<long long>(edge) * edge * edge == entries;
}

} // namespace

// Reads the 3D table by tetrahedral interpolation. The arguments are lattice positions (0 to edge
// - 1), not colour values: callers apply the shaper and domain first, as resize3DLut does. A table
// whose entry count does not match its edge gives black.
RGBValues<double> CLUTHandler::colorAtPoint(double r, double g, double b)
{
    const int n = lut3DSize;
    if (!tableConsistent3D(n, lut3D.size()))
        return {0.0, 0.0, 0.0};
    const RGBValues<double>* table = lut3D.constData();

    // Integer part and fraction per axis; the cell is kept inside the table.
    auto split = [n](double v, int& base, double& frac) {
        if (!(v > 0.0))
            v = 0.0;
        base = static_cast<int>(v);
        if (base > n - 1)
            base = n - 1;
        // A position beyond the last point leaves a fraction above 1 here; it is cut to 1 so that
        // no weight below turns negative.
        frac = v - base;
        if (frac > 1.0)
            frac = 1.0;
    };
    int x, y, z;
    double fx, fy, fz;
    split(r, x, fx);
    split(g, y, fy);
    split(b, z, fz);
    // On the last lattice point the upper neighbour is the point itself, which keeps the reads
    // inside the table.
    const int x1 = std::min(x + 1, n - 1);
    const int y1 = std::min(y + 1, n - 1);
    const int z1 = std::min(z + 1, n - 1);
    auto at = [table, n](int i, int j, int k) -> const RGBValues<double>& {
        // Red varies fastest and blue slowest; the loops in resize3DLut write in the same order.
        return table[i + n * j + n * n * k];
    };

    const RGBValues<double>& c000 = at(x, y, z);
    const RGBValues<double>& c111 = at(x1, y1, z1);
    const RGBValues<double>* v1;
    const RGBValues<double>* v2;
    double w0, w1, w2, w3;
    // The order of the three fractions picks one of six tetrahedra. Each runs from c000 to c111,
    // stepping first along the axis with the largest fraction, then the middle one. For fx = 0.2,
    // fy = 0.7, fz = 0.5 this branch steps along y, then z, with weights 0.3, 0.2, 0.3 and 0.2.
    // Where two fractions are equal, the corner on which the neighbouring tetrahedra differ has
    // weight 0, so either branch gives the same colour.
    if (fy >= fz && fx <= fz) {
        v1 = &at(x, y1, z);
        v2 = &at(x, y1, z1);
        w0 = 1 - fy; w1 = fy - fz; w2 = fz - fx; w3 = fx;
    } else if (fx < fz && fx > fy) {
        v1 = &at(x, y, z1);
        v2 = &at(x1, y, z1);
        w0 = 1 - fz; w1 = fz - fx; w2 = fx - fy; w3 = fy;
    } else if (fy < fz && fx <= fy) {
        v1 = &at(x, y, z1);
        v2 = &at(x, y1, z1);
        w0 = 1 - fz; w1 = fz - fy; w2 = fy - fx; w3 = fx;
    } else if (fx >= fy && fy > fz) {
        v1 = &at(x1, y, z);
        v2 = &at(x1, y1, z);
        w0 = 1 - fx; w1 = fx - fy; w2 = fy - fz; w3 = fz;
    } else if (fx < fy && fx >= fz) {
        v1 = &at(x, y1, z);
        v2 = &at(x1, y1, z);
        w0 = 1 - fy; w1 = fy - fx; w2 = fx - fz; w3 = fz;
    } else {
        // What remains is fx >= fz >= fy: the steps go along x, then z, then y.
        v1 = &at(x1, y, z);
        v2 = &at(x1, y, z1);
        w0 = 1 - fx; w1 = fx - fz; w2 = fz - fy; w3 = fy;
    }
    return {w0 * c000.r + w1 * v1->r + w2 * v2->r + w3 * c111.r,
            w0 * c000.g + w1 * v1->g + w2 * v2->g + w3 * c111.g,
            w0 * c000.b + w1 * v1->b + w2 * v2->b + w3 * c111.b};
}

// Resamples the table to n points per axis and bakes the shaper and the domain into it, so the
// result is indexed by the plain input 0..1. The old table stays as it was when this returns
// false.
bool CLUTHandler::resize3DLut(int n)
{
    if (n == lut3DSize && lut3DReadsDirectly())
        return true;
    // An edge below 2 has no step between grid points.
    if (n > kMaxLut3DEdge || n < 2)
        return false;
    qDebug() << "resizing";
    const int entries = n * n * n;
    if (lut3DSize <= 0 || lut3D.isEmpty()) {
        lut3D.resize(entries);
        lut3DSize = n;
        return true;
    }
    // colorAtPoint answers black for such a table, so without this check an all-black result would
    // count as success.
    if (!tableConsistent3D(lut3DSize, lut3D.size()))
        return false;

    // The table's position of each lattice input, per component: through the shaper, then
    // over the table's domain. Both act on each component alone, so one row serves all axes.
    const int last = lut3DSize - 1;
    const LutDomain& d = lut3DDomain;
    const LutShaper& shaper = lut3DShaper;
    std::vector<RGBValues<double>> at(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Dividing by n - 1 puts the last point exactly at 1.0: with n = 33, point 16 is the input
        // 0.5, which a 17-point table over 0..1 without a shaper holds at position 8.
        const double x = static_cast<double>(i) / (n - 1);
        const RGBValues<double> in = shaper.isEmpty()
            ? RGBValues<double>{x, x, x}
            : curveAt(shaper.table.constData(), shaper.table.size(), shaper.domain, x);
        at[i] = {tablePosition(in.r, d.min.r, d.max.r, last), tablePosition(in.g, d.min.g, d.max.g, last),
                 tablePosition(in.b, d.min.b, d.max.b, last)};
    }
    // A separate buffer is needed because colorAtPoint reads lut3D until the last entry is done.
    QVector<RGBValues<double>> resized(entries);
    RGBValues<double>* out = resized.data();
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                *out++ = colorAtPoint(at[r].r, at[g].g, at[b].b);
    lut3D.swap(resized);
    lut3DSize = n;
    // Both are now part of the entries; keeping them would apply them a second time.
    lut3DDomain = LutDomain();
    lut3DShaper = LutShaper();
    return true;
}

// Writes the table as 16-bit values, n * n * n entries for which the caller provides the room. The
// handler's own table is replaced by the resampled one when its edge, domain or shaper calls for
// it.
bool CLUTHandler::render3DLut(RGBValues<unsigned short>* table, int n)
{
    if (lut3DSize < 1 || !table)
        return false;
    if ((n != lut3DSize || !lut3DReadsDirectly()) && !resize3DLut(n))
        return false;
    if (!tableConsistent3D(lut3DSize, lut3D.size()))
        return false;
    // Fetched only now, since a resize swaps the storage.
    const RGBValues<double>* in = lut3D.constData();
    const int entries = lut3D.size();
    for (int i = 0; i < entries; ++i)
        table[i] = {scaled<unsigned short>(in[i].r, 65535.0), scaled<unsigned short>(in[i].g, 65535.0),
                    scaled<unsigned short>(in[i].b, 65535.0)};
    return true;
}

bool CLUTHandler::resize1DLut(int n)
{
    errorCode = ErrorNone;
    errorDetail.clear();
    if (n == lut1DSize && lut1DDomain.isUnit())
        return true;
    if (lut1DSize == 0) {
        lut1D.resize(std::max(n, 0));
        return true;
    }
    // The only target size for resampling is the hardware's. The stored size may not exceed the
    // entries held, because curveAt reads up to lut1DSize - 1.
    if (n != kLut1DHardwareEntries || lut1DSize < 0 || lut1DSize > lut1D.size()) {
        errorCode = ErrorNotImplemented;
        return false;
    }
    QVector<RGBValues<double>> resized(n);
    for (int i = 0; i < n; ++i)
        resized[i] = curveAt(lut1D.constData(), lut1DSize, lut1DDomain, static_cast<double>(i) / (n - 1));
    lut1D.swap(resized);
    lut1DSize = n;
    // The domain is now baked into the entries, as in resize3DLut.
    lut1DDomain = LutDomain();
    return true;
}

// Writes n entries as 12-bit codes: 0.5 becomes 2047.5 and is rounded to 2048. Like render3DLut,
// it may replace the stored table on the way.
bool CLUTHandler::render1DLut(RGBValues<short>* table, int n)
{
    if (lut1DSize < 1 || !table)
        return false;
    if ((n != lut1DSize || !lut1DDomain.isUnit()) && !resize1DLut(n))
        return false;
    // When the size already matched, resize1DLut and its check of the entry count were skipped.
    if (lut1DSize > lut1D.size())
        return false;
    const RGBValues<double>* in = lut1D.constData();
    for (int i = 0; i < lut1DSize; ++i)
        table[i] = {scaled<short>(in[i].r, 4095.0), scaled<short>(in[i].g, 4095.0),
                    scaled<short>(in[i].b, 4095.0)};
    return true;
}
