/*
 * Turns a library entry number into a picture source and fits an image of any size to the output
 * raster. Fitting runs in three steps: a rectangle is chosen inside the raster, the image is
 * resampled to that rectangle's size, and the result is placed on a border-coloured frame. The
 * steps keep no state between calls. Inputs without pixels give an empty frame, which the caller
 * must refuse to send.
 */
#include "playout_fit.h"

#include <algorithm>
#include <cmath>

namespace playout {

namespace {

// Entries 1000 + k play the k-th of these patterns: black, 100 % bars, 75 % bars, SMPTE bars,
// 12-bit ramp, 12-bit diagonal ramp, zone plate, border and centre cross, circle and cross.
constexpr int kPatternOfEntry[] = {1, 3, 2, 4, 7, 10, 12, 11, 13};
constexpr int kFirstPatternEntry = 1000;
// The counts come from the tables, so a new row also extends the accepted entry range, now 1000 to
// 1008 for patterns.
constexpr int kPatternEntries = sizeof kPatternOfEntry / sizeof kPatternOfEntry[0];
constexpr int kFirstBuiltInEntry = 2000;

// The two names are the same picture at two sizes, chosen by raster width.
struct BuiltInImage {
    const char* uhd;
    const char* hd;
};
constexpr BuiltInImage kBuiltInImages[] = {
    {"ebu_hdr-hlg_colour_bars_3840_2160_rgb444p16be_lzw.tif",
     "ebu_hdr-hlg_colour_bars_1920_1080_rgb444p16be_lzw.tif"},
    {"BT2111HLGNarrowUHD.tif", "BT2111HLGNarrowHD.tif"},
    {"BT2111PQNarrowUHD.tif", "BT2111PQNarrowHD.tif"},
    {"BT2111PQWideUHD.tif", "BT2111PQWideHD.tif"},
    {"BT.2111-NBCU-FancyBars-HLG-NR-2160P.tiff", "BT.2111-NBCU-FancyBars-HLG-NR-1080P.tiff"},
};
constexpr int kBuiltInCount = sizeof kBuiltInImages / sizeof kBuiltInImages[0];
constexpr uint32_t kUhdWidth = 3840;

constexpr uint16_t kFullRangeBorder = 4096;

} // namespace

EntrySource sourceOfEntry(int entry, int libraryCount)
{
    EntrySource s;
    // Library entries are tested first, so a library of 1000 or more images would take numbers
    // from the pattern range. An entry that fits no range keeps the default kind.
    if (entry >= 1 && entry <= libraryCount) {
        s.kind = EntrySource::LibraryImage;
    } else if (entry >= kFirstPatternEntry && entry < kFirstPatternEntry + kPatternEntries) {
        s.kind = EntrySource::Pattern;
        // The table gives the generator's own number: entry 1001 has index 1 and yields pattern 3.
        s.pattern = kPatternOfEntry[entry - kFirstPatternEntry];
    } else if (entry >= kFirstBuiltInEntry && entry < kFirstBuiltInEntry + kBuiltInCount) {
        s.kind = EntrySource::BuiltInImage;
        s.builtIn = entry - kFirstBuiltInEntry;
    }
    return s;
}

QString builtInImageName(int builtIn, uint32_t rasterWidth)
{
    if (builtIn < 0 || builtIn >= kBuiltInCount)
        return QString();
    const BuiltInImage& image = kBuiltInImages[builtIn];
    // Widths of 3840 and above take the UHD file; 2048 still takes the HD one.
    return QString::fromLatin1(rasterWidth >= kUhdWidth ? image.uhd : image.hd);
}

QString libraryImagePath(const QString& libDir, int entry, const QString& fileName)
{
    // A name with a separator or ".." could point outside the entry's folder. The test is broad,
    // so "a..tif" is refused too, and the empty result tells the caller to play nothing.
    if (fileName.isEmpty() || fileName.contains('/') || fileName.contains('\\') ||
        fileName.contains(QLatin1String("..")))
        return QString();
    // The entry number is padded to two digits: entry 7 uses the folder /library/im/07/.
    return libDir + QString("/library/im/%1/").arg(entry, 2, 10, QChar('0')) + fileName;
}

FitRect fitImage(uint32_t iw, uint32_t ih, uint32_t ow, uint32_t oh, bool scale)
{
    FitRect r;
    if (iw == 0 || ih == 0 || ow == 0 || oh == 0)
        return r;
    // An image that reaches the raster in even one dimension is fitted with its aspect kept; a
    // smaller one is enlarged only when `scale` is set.
    if (iw >= ow || ih >= oh || scale) {
        const double outAspect = double(ow) / double(oh);
        const double inAspect = double(iw) / double(ih);
        if (outAspect < inAspect) {  // the image is wider: full width, bands above and below
            // Adding 0.5 before truncating rounds to the nearest line. A 3840 x 1600 image on 1920
            // x 1080 becomes 800 lines high with top at 140.
            r.height = uint32_t(std::trunc(ih * (double(ow) / double(iw)) + 0.5));
            r.width = ow;
            r.top = (int32_t(oh) - int32_t(r.height)) / 2;
        } else if (outAspect > inAspect) {  // taller: full height, pillars left and right
            // A 2880 x 2160 image on 1920 x 1080 becomes 1440 wide with left at 240.
            r.width = uint32_t(std::trunc(iw * (double(oh) / double(ih)) + 0.5));
            r.height = oh;
            r.left = (int32_t(ow) - int32_t(r.width)) / 2;
        } else {
            r.width = ow;
            r.height = oh;
        }
        return r;
    }
    r.width = iw;
    r.height = ih;
    // A smaller image keeps its size and is centred: 1280 x 720 on 1920 x 1080 gets left 320 and
    // top 180.
    r.left = int32_t(std::floor((double(ow) - double(iw)) / 2.0));
    r.top = int32_t(std::floor((double(oh) - double(ih)) / 2.0));
    return r;
}

Frame48 resampleBilinear(const RGB16BitUIntBufferValues* image, uint32_t iw, uint32_t ih,
                         uint32_t nw, uint32_t nh)
{
    if (!image || iw == 0 || ih == 0 || nw == 0 || nh == 0)
        return {};
    Frame48 out(size_t(nw) * nh);
    // Dividing by the new size keeps positions before the last source row. Three rows resampled to
    // four are read at 0, 0.5, 1 and 1.5.
    const float stepY = float(ih - 1) / float(nh);
    const float stepX = float(iw - 1) / float(nw);
    auto mix = [](float p00, float p01, float p10, float p11, float fx, float fy) {
        const float v = p00 * (1 - fx) * (1 - fy) + p01 * fx * (1 - fy) + p10 * (1 - fx) * fy +
                        p11 * fx * fy;
        // The weighted sum is limited to the 16-bit range before the cast, which drops the
        // fraction.
        return static_cast<unsigned short>(std::min(65535.0f, std::max(0.0f, v)));
    };
    for (uint32_t y = 0; y < nh; ++y) {
        const float sy = stepY * float(y);
        const uint32_t r = std::min(uint32_t(sy), ih - 1);
        // The second row stops at the image's last one, so a one-row image blends with itself.
        const uint32_t r1 = std::min(r + 1, ih - 1);
        const float fy = sy - float(r);
        const RGB16BitUIntBufferValues* row0 = image + size_t(r) * iw;
        const RGB16BitUIntBufferValues* row1 = image + size_t(r1) * iw;
        RGB16BitUIntBufferValues* dst = out.data() + size_t(y) * nw;
        for (uint32_t x = 0; x < nw; ++x) {
            const float sx = stepX * float(x);
            const uint32_t c = std::min(uint32_t(sx), iw - 1);
            const uint32_t c1 = std::min(c + 1, iw - 1);
            const float fx = sx - float(c);
            const auto &a = row0[c], &b = row0[c1], &d = row1[c], &e = row1[c1];
            dst[x].r = mix(a.r, b.r, d.r, e.r, fx, fy);
            dst[x].g = mix(a.g, b.g, d.g, e.g, fx, fy);
            dst[x].b = mix(a.b, b.b, d.b, e.b, fx, fy);
        }
    }
    return out;
}

uint16_t borderValue(bool smpteFull)
{
    return smpteFull ? kFullRangeBorder : 0;
}

Frame48 placeInRaster(const Frame48& image, const FitRect& rect, uint32_t ow, uint32_t oh,
                      uint16_t border)
{
    // A picture that already covers the raster needs no border and is returned as it is.
    if (rect.width == ow && rect.height == oh && rect.left == 0 && rect.top == 0 &&
        image.size() == size_t(ow) * oh)
        return image;
    Frame48 frame(size_t(ow) * oh, RGB16BitUIntBufferValues{border, border, border});
    // The pixel count must match the rectangle, as the copy indexes by its width; otherwise only
    // border is returned.
    if (image.size() != size_t(rect.width) * rect.height)
        return frame;
    // The rows and columns of the rectangle that lie inside the raster.
    const int64_t x0 = std::max<int64_t>(0, rect.left);
    // Signed 64-bit limits let a negative offset clip the image: with left at -10, raster column 0
    // would take image column 10.
    const int64_t x1 = std::min<int64_t>(ow, int64_t(rect.left) + rect.width);
    const int64_t y0 = std::max<int64_t>(0, rect.top);
    const int64_t y1 = std::min<int64_t>(oh, int64_t(rect.top) + rect.height);
    for (int64_t y = y0; y < y1; ++y) {
        for (int64_t x = x0; x < x1; ++x)
            frame[size_t(y) * ow + size_t(x)] =
                image[size_t(y - rect.top) * rect.width + size_t(x - rect.left)];
    }
    return frame;
}

Frame48 fitToRaster(const RGB16BitUIntBufferValues* image, uint32_t iw, uint32_t ih,
                    uint32_t ow, uint32_t oh, bool scale, uint16_t border)
{
    if (!image || iw == 0 || ih == 0)
        return {};
    // An image of the raster's size is copied unchanged, without resampling.
    if (iw == ow && ih == oh)
        return Frame48(image, image + size_t(iw) * ih);
    // A very flat image can round to nothing: 10000 x 1 on 1920 x 1080 gives height 0, and the
    // frame is all border.
    const FitRect rect = fitImage(iw, ih, ow, oh, scale);
    return placeInRaster(resampleBilinear(image, iw, ih, rect.width, rect.height), rect, ow, oh,
                         border);
}

} // namespace playout
