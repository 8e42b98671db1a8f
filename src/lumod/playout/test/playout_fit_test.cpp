// The frame-store picture without a card: entry sources, built-in names, library paths, the
// fit rectangle, the border and the bilinear resampling against numpy.
#include "calibration_frame.h"
#include "playout_fit.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace playout;

namespace {

// Checks the card-free picture functions mostly with tables of inputs and hand-worked results. The
// entry tests cover the choice of a source and its file name. The fit tests take the steps of
// fitToRaster one by one, from the rectangle through the resampling to the placing in a bordered
// frame. The calibration tests check the colour conversions, the rectangle from calibrationRect
// and the frame that calibrationFrame fills with it. The tests share no state and can run in any
// order; only the resampling test starts another process, a Python script that computes its
// reference.
TEST(PlayoutEntries, EntryNumbersSelectTheSource)
{
    struct Row {
        int entry, libraryCount;
        EntrySource::Kind kind;
        int pattern, builtIn;
    };
    // Each range is tested at its ends: 3 of 3 against 4 of 3, 1000 to 1008 against 999 and 1009,
    // and 2004 against 2005. The pattern values do not follow the entry order, as 1001 gives 3 and
    // 1002 gives 2, so they cannot be computed from the entry number.
    const Row rows[] = {
        {3, 3, EntrySource::LibraryImage, 0, 0},
        {4, 3, EntrySource::None, 0, 0},
        {0, 3, EntrySource::None, 0, 0},
        {-1, 3, EntrySource::None, 0, 0},
        {1000, 0, EntrySource::Pattern, 1, 0},
        {1001, 0, EntrySource::Pattern, 3, 0},
        {1002, 0, EntrySource::Pattern, 2, 0},
        {1003, 0, EntrySource::Pattern, 4, 0},
        {1004, 0, EntrySource::Pattern, 7, 0},
        {1005, 0, EntrySource::Pattern, 10, 0},
        {1006, 0, EntrySource::Pattern, 12, 0},
        {1007, 0, EntrySource::Pattern, 11, 0},
        {1008, 0, EntrySource::Pattern, 13, 0},
        {1009, 0, EntrySource::None, 0, 0},
        {999, 0, EntrySource::None, 0, 0},
        {1002, 1500, EntrySource::LibraryImage, 0, 0},  // the library comes first
        {2000, 0, EntrySource::BuiltInImage, 0, 0},
        {2004, 0, EntrySource::BuiltInImage, 0, 4},
        {2005, 0, EntrySource::None, 0, 0},
    };
    for (const Row& r : rows) {
        const EntrySource s = sourceOfEntry(r.entry, r.libraryCount);
        EXPECT_EQ(s.kind, r.kind) << r.entry;
        // The pattern and builtIn fields have a meaning only for their own kind, so each is
        // compared for that kind alone.
        if (r.kind == EntrySource::Pattern) {
            EXPECT_EQ(s.pattern, r.pattern) << r.entry;
        }
        if (r.kind == EntrySource::BuiltInImage) {
            EXPECT_EQ(s.builtIn, r.builtIn) << r.entry;
        }
    }
}

TEST(PlayoutEntries, BuiltInImagesByRasterWidth)
{
    EXPECT_EQ(builtInImageName(0, 1920), "ebu_hdr-hlg_colour_bars_1920_1080_rgb444p16be_lzw.tif");
    EXPECT_EQ(builtInImageName(0, 3840), "ebu_hdr-hlg_colour_bars_3840_2160_rgb444p16be_lzw.tif");
    // One pixel below the limit of 3840 still selects the HD file, while wider rasters such as
    // 4096 share the UHD one.
    EXPECT_EQ(builtInImageName(1, 3839), "BT2111HLGNarrowHD.tif");
    EXPECT_EQ(builtInImageName(1, 4096), "BT2111HLGNarrowUHD.tif");
    EXPECT_EQ(builtInImageName(2, 1280), "BT2111PQNarrowHD.tif");
    EXPECT_EQ(builtInImageName(3, 3840), "BT2111PQWideUHD.tif");
    EXPECT_EQ(builtInImageName(4, 1920), "BT.2111-NBCU-FancyBars-HLG-NR-1080P.tiff");
    EXPECT_EQ(builtInImageName(4, 3840), "BT.2111-NBCU-FancyBars-HLG-NR-2160P.tiff");
    EXPECT_TRUE(builtInImageName(5, 1920).isEmpty());
}

TEST(PlayoutEntries, LibraryPathsStayInTheEntryFolder)
{
    EXPECT_EQ(libraryImagePath("/lib", 5, "a.tif"), "/lib/library/im/05/a.tif");
    EXPECT_EQ(libraryImagePath("/lib", 12, "b c.png"), "/lib/library/im/12/b c.png");
    // A backslash counts as a separator too, and an empty name must not yield the bare folder
    // path.
    for (const char* bad : {"", "../a.tif", "x/a.tif", "..", "a\\b.tif", "a..tif/"})
        EXPECT_TRUE(libraryImagePath("/lib", 5, bad).isEmpty()) << bad;
}

TEST(PlayoutFit, RectangleAndScaleByImageRasterAndConvert)
{
    struct Row {
        uint32_t iw, ih, ow, oh;
        bool scale;
        int32_t left, top;
        uint32_t w, h;
    };
    // The smaller of the two ratios decides the size. For 4096 x 2160 on 1920 x 1080 it is 1920 /
    // 4096, which gives 1012.5 lines, rounded to 1013, and a top of 67 / 2 = 33. The portrait
    // image is scaled by 720 / 1280 to 405 columns, and (1280 - 405) / 2 = 437.5 becomes 437.
    const Row rows[] = {
        {1920, 1080, 3840, 2160, false, 960, 540, 1920, 1080},  // smaller: centred unscaled
        {1920, 1080, 3840, 2160, true, 0, 0, 3840, 2160},       // same aspect: the whole raster
        {1920, 800, 1920, 1080, false, 0, 140, 1920, 800},      // width equal: scaled, bands
        {640, 480, 1920, 1080, false, 640, 300, 640, 480},
        {640, 480, 1920, 1080, true, 240, 0, 1440, 1080},       // pillars
        {3840, 2160, 1920, 1080, false, 0, 0, 1920, 1080},
        {4096, 2160, 1920, 1080, false, 0, 33, 1920, 1013},     // 1012.5 rounds up
        {1000, 1080, 1920, 1080, false, 460, 0, 1000, 1080},    // height equal: scaled to itself
        {641, 481, 1920, 1080, false, 639, 299, 641, 481},      // odd margins round down
        {720, 1280, 1280, 720, false, 437, 0, 405, 720},        // portrait: 405 wide
    };
    for (const Row& r : rows) {
        const FitRect f = fitImage(r.iw, r.ih, r.ow, r.oh, r.scale);
        EXPECT_EQ(f.left, r.left) << r.iw << "x" << r.ih << " on " << r.ow << "x" << r.oh;
        EXPECT_EQ(f.top, r.top) << r.iw << "x" << r.ih << " on " << r.ow << "x" << r.oh;
        EXPECT_EQ(f.width, r.w) << r.iw << "x" << r.ih << " on " << r.ow << "x" << r.oh;
        EXPECT_EQ(f.height, r.h) << r.iw << "x" << r.ih << " on " << r.ow << "x" << r.oh;
    }
}

TEST(PlayoutFit, BorderAroundThePlacedImage)
{
    EXPECT_EQ(borderValue(true), 4096);
    EXPECT_EQ(borderValue(false), 0);
    // A 4 x 2 image at left 2, top 3 of an 8 x 6 raster.
    Frame48 image(8);
    // Each pixel and component gets its own value, so swapped lines, columns or components would
    // show.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = {uint16_t(100 + i), uint16_t(200 + i), uint16_t(300 + i)};
    const Frame48 frame = placeInRaster(image, FitRect{2, 3, 4, 2}, 8, 6, 4096);
    ASSERT_EQ(frame.size(), 48u);
    for (uint32_t y = 0; y < 6; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            const auto& p = frame[y * 8 + x];
            const bool inside = x >= 2 && x < 6 && y >= 3 && y < 5;
            if (inside) {
                // Goes back from the raster to the image's own index: pixel 5,4 is (4 - 3) x 4 +
                // (5 - 2) = 7, the last of the eight, with red 107.
                const uint16_t i = uint16_t((y - 3) * 4 + (x - 2));
                EXPECT_EQ(p.r, 100 + i);
                EXPECT_EQ(p.g, 200 + i);
                EXPECT_EQ(p.b, 300 + i);
            } else {
                EXPECT_EQ(p.r, 4096) << x << "," << y;
                EXPECT_EQ(p.g, 4096);
                EXPECT_EQ(p.b, 4096);
            }
        }
    }
}

TEST(PlayoutFit, ImageOfTheRasterSizeGoesOutUnchanged)
{
    Frame48 image(6 * 4);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = {uint16_t(i * 1000), uint16_t(65535 - i), uint16_t(i)};
    // Scaling is asked for and a border given on purpose: with equal sizes neither may alter the
    // picture.
    const Frame48 out = fitToRaster(image.data(), 6, 4, 6, 4, true, 4096);
    ASSERT_EQ(out.size(), image.size());
    for (size_t i = 0; i < image.size(); ++i)
        EXPECT_EQ(out[i].r, image[i].r);
}

// The C++ resampling against numpy in float32 of the same formula, within one code.
TEST(PlayoutFit, BilinearResampleMatchesNumpy)
{
    testsupport::TempDir dir;
    struct Case {
        uint32_t iw, ih, nw, nh;
    };
    // Covers enlarging, reducing, the same size, a single output pixel and a larger picture whose
    // ratio is not a whole number.
    const Case cases[] = {{37, 23, 64, 40}, {37, 23, 20, 11}, {37, 23, 37, 23}, {5, 3, 1, 1},
                          {160, 90, 213, 120}};
    for (const Case& c : cases) {
        // Red and green wrap at 65536 and so jump sharply between neighbours: at 4,4 red is 67680
        // - 65536 = 2144. Blue is full scale in the last column and line, where neighbours past
        // the edge repeat it.
        Frame48 image(size_t(c.iw) * c.ih);
        for (uint32_t y = 0; y < c.ih; ++y)
            for (uint32_t x = 0; x < c.iw; ++x)
                image[y * c.iw + x] = {uint16_t((x * 9001 + y * 7919) % 65536),
                                       uint16_t((x * 3 + y * 40000) % 65536),
                                       uint16_t(x == c.iw - 1 || y == c.ih - 1 ? 65535 : (x * y * 977) % 65536)};
        const QString in = dir.path("in.raw"), out = dir.path("out.raw");
        ASSERT_TRUE(testsupport::writeFile(
            in, QByteArray(reinterpret_cast<const char*>(image.data()), int(image.size() * 6))));
        const auto run = testsupport::runPython(
            "resample_reference.py", {in, QString::number(c.iw), QString::number(c.ih),
                                      QString::number(c.nw), QString::number(c.nh), out});
        // The output file name is reused for each case, so going on after a failed run could
        // compare against the result of the case before.
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QByteArray expected = testsupport::readFile(out);
        const Frame48 mine = resampleBilinear(image.data(), c.iw, c.ih, c.nw, c.nh);
        // The sizes have to agree before the loop indexes the reference by the number of pixels
        // computed here.
        ASSERT_EQ(size_t(expected.size()), mine.size() * 6);
        const auto* ref = reinterpret_cast<const uint16_t*>(expected.constData());
        int worst = 0;
        // Keeps the largest difference over all pixels and components, so a bad case gives one
        // failure and not thousands.
        for (size_t i = 0; i < mine.size(); ++i) {
            worst = std::max(worst, std::abs(int(mine[i].r) - int(ref[3 * i])));
            worst = std::max(worst, std::abs(int(mine[i].g) - int(ref[3 * i + 1])));
            worst = std::max(worst, std::abs(int(mine[i].b) - int(ref[3 * i + 2])));
        }
        EXPECT_LE(worst, 1) << c.iw << "x" << c.ih << " to " << c.nw << "x" << c.nh;
    }
}

TEST(CalibrationFrame, ColoursOfEveryDepthIn16Bits)
{
    struct Row {
        int component, depth;
        uint16_t expected;
    };
    // Depth 8 multiplies by 256, depth 10 by 64, depth 16 by 1, and depths 9, 11 and 12 by 16,
    // hence 2047 x 16 = 32752. Only the low 16 bits are kept: 5000 x 16 = 80000 gives 14464.
    const Row rows[] = {{255, 8, 65280},  {65535, 16, 65535}, {2047, 11, 32752}, {1023, 10, 65472},
                        {4095, 12, 65520}, {5000, 12, 14464},  {300, 8, 11264},   {1, 9, 16},
                        {0, 16, 0}};
    for (const Row& r : rows)
        EXPECT_EQ(colourTo16(r.component, r.depth), r.expected) << r.component << " at " << r.depth;
}

TEST(CalibrationFrame, RectangleCases)
{
    struct Row {
        double xs, ys, w, h;
        uint32_t x0, x1, rw, y0, y1, rh;
    };
    // Both ends belong to the rectangle, so rw is one less than the width: 0.5 x 1920 - 1 = 959
    // runs from 960 to 1919. A zero width gives rw 0, still one pixel. An end past the raster is
    // cut to the raster size itself: 1440 + 959 = 2399 becomes 1920, and rw becomes 480.
    const Row rows[] = {
        {0, 0, 1, 1, 0, 1919, 1919, 0, 1079, 1079},           // the whole raster
        {0.5, 0.5, 0, 0, 960, 960, 0, 540, 540, 0},            // one pixel
        {1.0, 1.0, 0, 0, 0, 0, 0, 0, 0, 0},                    // the start falls back to 0
        {0.5, 0, 0.5, 0.25, 960, 1919, 959, 0, 269, 269},
        {0.75, 0.75, 0.5, 0.5, 1440, 1920, 480, 810, 1080, 270}, // cut at the edges
    };
    for (const Row& r : rows) {
        const CalibrationRect c = calibrationRect(1920, 1080, r.xs, r.ys, r.w, r.h);
        EXPECT_EQ(c.x0, r.x0) << r.xs;
        EXPECT_EQ(c.x1, r.x1) << r.xs;
        EXPECT_EQ(c.rw, r.rw) << r.xs;
        EXPECT_EQ(c.y0, r.y0) << r.ys;
        EXPECT_EQ(c.y1, r.y1) << r.ys;
        EXPECT_EQ(c.rh, r.rh) << r.ys;
    }
}

TEST(CalibrationFrame, ForegroundSpansTheInclusiveRectangle)
{
    const RGB16BitUIntBufferValues fg{65280, 1, 2}, bg{4096, 4096, 4096};
    struct Row {
        double xs, ys, w, h;
        size_t fgPixels;
    };
    // On 40 x 20: (rw + 1) x (rh + 1) pixels unless cut at the raster's edge.
    const Row rows[] = {{0, 0, 1, 1, 800}, {0.5, 0.5, 0, 0, 1}, {0.25, 0.5, 0.5, 0.5, 20 * 10},
                        {0.75, 0.75, 1, 1, 10 * 5}};
    for (const Row& r : rows) {
        const CalibrationRect rect = calibrationRect(40, 20, r.xs, r.ys, r.w, r.h);
        const Frame48 f = calibrationFrame(40, 20, rect, fg, bg);
        ASSERT_EQ(f.size(), 800u);
        size_t n = 0;
        for (uint32_t y = 0; y < 20; ++y)
            for (uint32_t x = 0; x < 40; ++x) {
                // After a cut x1 can be 40, one past the last column, so the columns that count
                // are 30 to 39.
                const bool inside = x >= rect.x0 && x <= rect.x1 && y >= rect.y0 && y <= rect.y1;
                const auto& p = f[y * 40 + x];
                EXPECT_EQ(p.r, inside ? 65280 : 4096);
                n += inside ? 1 : 0;
            }
        // The test above takes its rectangle from calibrationRect; this hand-worked count ties it
        // to an independent number.
        EXPECT_EQ(n, r.fgPixels) << r.xs << "," << r.ys;
    }
}

TEST(CalibrationFrame, TripletComponentsClampedToTwelveBits)
{
    // Values are clamped to 0..4095 and then multiplied by 16, so 5000 gives 65520 and does not
    // wrap. Cut to unsigned 16 bits before the clamp, -70000 would turn into 61072 and come out as
    // 65520 instead of 0.
    const std::pair<int, uint16_t> rows[] = {{-1, 0}, {0, 0}, {1, 16}, {2048, 32768}, {4095, 65520},
                                             {4096, 65520}, {5000, 65520}, {-70000, 0}};
    for (const auto& r : rows)
        EXPECT_EQ(tripletComponent(r.first), r.second) << r.first;
}

} // namespace
