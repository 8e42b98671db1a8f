// Video formats: every value's standard, geometry, rate, scan, level and name follow from its
// enumerator spelling; quarter and quad siblings, VANC geometries and format predicates.
#include "kvx3debug.h"
#include "kvx3utils.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

// What the spelling of a format says about it.
struct SpelledFormat
{
    // These defaults are also the expected answers for a value that names no format, since
    // FromSpelling returns them untouched when the spelling does not match.
    bool defined = false;
    KVX3Standard standard = KVX3_STANDARD_INVALID;
    KVX3FrameGeometry geometry = KVX3_FG_INVALID;
    KVX3FrameRate rate = KVX3_FRAMERATE_UNKNOWN;
    bool psf = false;
    bool levelB = false;
    bool twoK = false;
    // The two names differ only for interlaced formats: 1080i_5994 is named 59.94 by fields and
    // 29.97 by frames.
    std::string fieldRateName = "Unknown";
    std::string frameRateName = "Unknown";
};

// Finds the rate by searching the library's own scale table, where a scale is frames per second
// times 100. The search starts at 1 to skip the unknown rate, which is the answer when no rate has
// the scale.
KVX3FrameRate RateOfScale(uint32_t scale)
{
    for (uint32_t r = 1; r < KVX3_NUM_FRAMERATES; ++r)
        if (GetScaleFromFrameRate(KVX3FrameRate(r)) == scale)
            return KVX3FrameRate(r);
    return KVX3_FRAMERATE_UNKNOWN;
}

// The rate as a display name writes it: 50, 59.94, 23.98; 119.88 is written 119.
std::string RateWord(uint32_t scale)
{
    if (scale == 11988)
        return "119";
    if (scale % 100 == 0)
        return std::to_string(scale / 100);
    // The remainder is padded to two digits, since 5 hundredths must read ".05" and not ".5". A
    // scale of 2398 gives "23.98".
    const std::string cents = std::to_string(scale % 100);
    return std::to_string(scale / 100) + "." + (cents.size() < 2 ? "0" + cents : cents);
}

// Derives the expected properties from the enumerator's text alone, so that the library's tables
// are checked against something independent of them. The raster selects geometry and standard, the
// scan and level adjust them, and the number gives the rate.
SpelledFormat FromSpelling(const std::string& spelling)
{
    SpelledFormat s;
    // The groups are raster, scan, the 2K width mark, the rate times 100 and the suffix.
    // KVX3_FORMAT_1080p_5000_B splits into 1080, p, no mark, 5000 and B. The suffix 2 is accepted
    // but changes nothing below.
    static const std::regex kPattern(
        "KVX3_FORMAT_(4x1920x1080|4x2048x1080|4x3840x2160|4x4096x2160|3840x2160|4096x2160|1080|"
        "720|525|625|2K)(i|psf|p)?(_2K)?_(\\d+)(?:_(A|B|2))?");
    std::smatch m;
    if (!std::regex_match(spelling, m, kPattern))
        return s;
    s.defined = true;
    const std::string raster = m[1];
    const std::string scan = m[2];
    const bool wide = m[3].matched;
    const uint32_t number = std::stoul(m[4]);
    const std::string level = m[5];
    s.psf = scan == "psf";
    s.levelB = level == "B";
    // Searching the whole spelling catches both the width mark after the scan and the 2K raster,
    // which follows "FORMAT_". The variable wide is true for the width mark only.
    s.twoK = spelling.find("_2K") != std::string::npos;
    // These two SD spellings carry a field rate without a scan letter, so they are listed by name.
    // Other SD spellings keep their number as a frame rate.
    const bool interlaced = scan == "i" || spelling == "KVX3_FORMAT_525_5994" ||
                            spelling == "KVX3_FORMAT_625_5000";
    // Halving a 1000/1001 rate rounds up: 47.95 / 2 is 23.98.
    const uint32_t scale = (interlaced || s.levelB) ? (number + 1) / 2 : number;
    // For 1080i_5994 the scale is 5995 / 2 = 2997 in integer division, and for 1080p_5000_B it is
    // 5001 / 2 = 2500.
    s.rate = RateOfScale(scale);

    std::string word;
    bool quad = false;
    bool uhdWidth = true;
    if (raster == "1080")
    {
        s.geometry = wide ? KVX3_FG_2048x1080 : KVX3_FG_1920x1080;
        word = wide ? "2K" : "1080";
        // Level B is tested first because it takes the 1080 standard at either width, even though
        // its scan is spelled p.
        if (s.levelB)
            s.standard = KVX3_STANDARD_1080;
        else if (wide)
            s.standard = s.psf ? KVX3_STANDARD_2Kx1080i : KVX3_STANDARD_2Kx1080p;
        else
            s.standard = scan == "p" ? KVX3_STANDARD_1080p : KVX3_STANDARD_1080;
    }
    else if (raster == "720")
        s.geometry = KVX3_FG_1280x720, s.standard = KVX3_STANDARD_720, word = "720";
    else if (raster == "525")
        s.geometry = KVX3_FG_720x486, s.standard = KVX3_STANDARD_525, word = "525";
    else if (raster == "625")
        s.geometry = KVX3_FG_720x576, s.standard = KVX3_STANDARD_625, word = "625";
    else if (raster == "2K")
        s.geometry = KVX3_FG_2048x1556, s.standard = KVX3_STANDARD_2K, word = "2Kx1556";
    else
    {
        quad = true;
        // Separates the rasters built on a width of 1920 from those built on 2048. A single
        // 3840x2160 picture and four 1920x1080 quadrants share one geometry and differ only in
        // their spelling.
        uhdWidth = raster == "4x1920x1080" || raster == "3840x2160" || raster == "4x3840x2160";
        const bool eightK = raster == "4x3840x2160" || raster == "4x4096x2160";
        if (eightK)
        {
            s.geometry = uhdWidth ? KVX3_FG_4x3840x2160 : KVX3_FG_4x4096x2160;
            s.standard = uhdWidth ? KVX3_STANDARD_7680 : KVX3_STANDARD_8192;
            word = uhdWidth ? "UHD2" : "8K";
        }
        else
        {
            s.geometry = uhdWidth ? KVX3_FG_4x1920x1080 : KVX3_FG_4x2048x1080;
            // 47.95 and 48 still belong to the ordinary standards; the high-frame-rate ones begin
            // above that, so 5000 is the first common rate to use them.
            const bool hfr = scale > 4800;
            s.standard = uhdWidth ? (hfr ? KVX3_STANDARD_3840HFR : KVX3_STANDARD_3840x2160p)
                                  : (hfr ? KVX3_STANDARD_4096HFR : KVX3_STANDARD_4096x2160p);
            word = uhdWidth ? "UHD" : "4K";
        }
        // A level B quad format keeps its geometry and rate but has no standard, so this replaces
        // whatever was chosen above.
        if (s.levelB)
            s.standard = KVX3_STANDARD_INVALID;
    }
    (void)quad;
    // The 2Kx1556 formats are named as segmented frames although they are not spelled psf.
    // SD formats without a scan in their spelling are named interlaced.
    const bool sd = raster == "525" || raster == "625";
    // The name's scan word does not always follow the scan used for the rate: an SD format whose
    // number is a frame rate is still written with an i.
    const std::string scanWord =
        (s.psf || raster == "2K") ? "sf" : ((interlaced || sd) ? "i" : "p");
    const std::string letter = level == "A" ? "a" : (level == "B" ? "b" : "");
    s.fieldRateName = word + scanWord + RateWord(number) + letter;
    // Only interlaced rates are halved here. A level B name keeps its full number in both forms,
    // so 1080p_5000_B reads 50 although its frame rate is 25.
    s.frameRateName = word + scanWord + RateWord(interlaced ? (number + 1) / 2 : number) + letter;
    return s;
}

} // namespace

// Runs over every number in the range, including the gaps between formats, so undefined values
// must give the invalid and unknown answers rather than those of a neighbour.
TEST(VideoFormat, EveryValueFollowsItsSpelling)
{
    int defined = 0;
    for (uint32_t v = 0; v <= 415; ++v)
    {
        const KVX3VideoFormat f = KVX3VideoFormat(v);
        const SpelledFormat s = FromSpelling(KVX3VideoFormatString(f));
        SCOPED_TRACE("format " + std::to_string(v) + " " + KVX3VideoFormatString(f));
        defined += s.defined;
        EXPECT_EQ(IsDefinedVideoFormat(f), s.defined);
        EXPECT_EQ(GetKVX3StandardFromVideoFormat(f), s.standard);
        EXPECT_EQ(GetKVX3FrameGeometryFromVideoFormat(f), s.geometry);
        EXPECT_EQ(GetKVX3FrameRateFromVideoFormat(f), s.rate);
        EXPECT_EQ(IsPSF(f), s.psf);
        EXPECT_EQ(IsVideoFormatB(f), s.levelB);
        EXPECT_EQ(Is2KFormat(f), s.twoK);
        EXPECT_EQ(KVX3VideoFormatToString(f, false), s.fieldRateName);
        EXPECT_EQ(KVX3VideoFormatToString(f, true), s.frameRateName);
    }
    // Guards against a silent loss. If a format lost its name and its definition together, the
    // comparisons in the loop would still agree, but this total would not. It has to change when a
    // format is added.
    EXPECT_EQ(defined, 155);
}

// Going to the quarter format and back must return to the start. A format without a quarter
// sibling returns itself and is skipped.
TEST(VideoFormat, QuarterAndQuadSiblingsAreInverse)
{
    for (uint32_t v = 1; v < KVX3_FORMAT_END; ++v)
    {
        const KVX3VideoFormat whole = KVX3VideoFormat(v);
        const KVX3VideoFormat quarter = GetQuarterSizedVideoFormat(whole);
        if (quarter == whole)
            continue;
        SCOPED_TRACE(KVX3VideoFormatString(whole));
        const KVX3FrameGeometry g = GetKVX3FrameGeometryFromVideoFormat(whole);
        EXPECT_EQ(GetKVX3FrameGeometryFromVideoFormat(quarter), GetQuarterSizedGeometry(g));
        EXPECT_EQ(GetKVX3FrameRateFromVideoFormat(quarter), GetKVX3FrameRateFromVideoFormat(whole));
        EXPECT_EQ(IsVideoFormatB(quarter), IsVideoFormatB(whole));
        const bool eightK = Is8KFormat(whole);
        // One quarter format can have two quad siblings, a four-quadrant one and a single-picture
        // one, and the flag picks between them. These number ranges are the formats that need it
        // set to be found again.
        const bool square = (v >= 80 && v <= 109) || (v >= 300 && v <= 307);
        EXPECT_EQ(GetQuadSizedVideoFormat(quarter, square), whole);
        // For 8K formats the flag makes no difference, so the opposite value must lead to the same
        // format.
        if (eightK)
        {
            EXPECT_EQ(GetQuadSizedVideoFormat(quarter, !square), whole);
        }
    }
}

TEST(VideoFormat, SiblingEdgeCases)
{
    struct Row
    {
        KVX3VideoFormat in;
        bool square;
        KVX3VideoFormat quad;
    };
    // An interlaced 59.94 source becomes a segmented 29.97 quad, since two fields make one frame.
    // The last four rows have no quad sibling for their flag and return the input unchanged.
    const Row rows[] = {
        {KVX3_FORMAT_1080i_5994, false, KVX3_FORMAT_3840x2160psf_2997},
        {KVX3_FORMAT_1080i_5994, true, KVX3_FORMAT_4x1920x1080psf_2997},
        {KVX3_FORMAT_3840x2160p_5000, false, KVX3_FORMAT_4x3840x2160p_5000},
        {KVX3_FORMAT_1080i_5000, true, KVX3_FORMAT_1080i_5000},
        {KVX3_FORMAT_1080psf_2997_2, true, KVX3_FORMAT_1080psf_2997_2},
        {KVX3_FORMAT_720p_5000, true, KVX3_FORMAT_720p_5000},
        {KVX3_FORMAT_3840x2160psf_2500, true, KVX3_FORMAT_3840x2160psf_2500},
    };
    for (const Row& r : rows)
        EXPECT_EQ(GetQuadSizedVideoFormat(r.in, r.square), r.quad) << r.in;
    EXPECT_EQ(GetQuarterSizedVideoFormat(KVX3_FORMAT_4x1920x1080psf_2997), KVX3_FORMAT_1080i_5994);
    // These quad formats have no quarter sibling, and the answer is the format itself, not the
    // unknown format.
    for (KVX3VideoFormat f : {KVX3_FORMAT_4x2048x1080psf_2997, KVX3_FORMAT_4x2048x1080p_12000,
                              KVX3_FORMAT_4096x2160psf_3000, KVX3_FORMAT_4096x2160p_11988})
        EXPECT_EQ(GetQuarterSizedVideoFormat(f), f);
    // Level B quad formats map to their plain twins at the same named rate, while 1080p_5000_B is
    // supported as it is and stays.
    EXPECT_EQ(GetSupportedKVX3VideoFormatFromInputVideoFormat(KVX3_FORMAT_4x4096x2160p_6000_B),
              KVX3_FORMAT_4x4096x2160p_6000);
    EXPECT_EQ(GetSupportedKVX3VideoFormatFromInputVideoFormat(KVX3_FORMAT_4x2048x1080p_4795_B),
              KVX3_FORMAT_4x2048x1080p_4795);
    EXPECT_EQ(GetSupportedKVX3VideoFormatFromInputVideoFormat(KVX3_FORMAT_1080p_5000_B),
              KVX3_FORMAT_1080p_5000_B);
}

TEST(VideoFormat, LevelBTwinsShareRateAndRaster)
{
    for (uint32_t v = 1; v < KVX3_FORMAT_END; ++v)
    {
        const KVX3VideoFormat f = KVX3VideoFormat(v);
        const KVX3VideoFormat twin = GetSupportedKVX3VideoFormatFromInputVideoFormat(f);
        if (twin == f)
            continue;
        // Only a level B format may be replaced, and its replacement must not be level B. For
        // 4x2048x1080p_4795_B the frame rate is 23.98 and the twin's is 47.95. The tight tolerance
        // below needs exact 1000/1001 ratios, as a rounded 23.98 would double to 47.96.
        EXPECT_TRUE(IsVideoFormatB(f) && !IsVideoFormatB(twin)) << v;
        EXPECT_EQ(GetKVX3FrameGeometryFromVideoFormat(twin), GetKVX3FrameGeometryFromVideoFormat(f));
        // Level B carries two frames of half the named rate in one frame of the A form.
        EXPECT_NEAR(GetFramesPerSecond(GetKVX3FrameRateFromVideoFormat(twin)),
                    2 * GetFramesPerSecond(GetKVX3FrameRateFromVideoFormat(f)), 1e-9)
            << v;
    }
}

TEST(VideoFormat, GeometriesAndVanc)
{
    EXPECT_EQ(GetVANCFrameGeometry(KVX3_FG_1280x720, KVX3_VANCMODE_TALLER), KVX3_FG_1280x740);
    // A geometry without a taller form is returned unchanged, whereas an invalid mode gives an
    // invalid geometry whatever the input.
    EXPECT_EQ(GetVANCFrameGeometry(KVX3_FG_4x1920x1080, KVX3_VANCMODE_TALL), KVX3_FG_4x1920x1080);
    for (uint32_t g = 0; g <= 21; ++g)
        EXPECT_EQ(GetVANCFrameGeometry(KVX3FrameGeometry(g), KVX3_VANCMODE_INVALID), KVX3_FG_INVALID);
    // Every VANC geometry normalises back to its family and reports its own mode.
    for (uint32_t g = 0; g < KVX3_FG_INVALID; ++g)
    {
        const KVX3FrameGeometry geometry = KVX3FrameGeometry(g);
        const KVX3FrameGeometry base = GetNormalizedFrameGeometry(geometry);
        // Base geometry and mode together must identify the geometry, so no two members of a
        // family may report the same mode.
        EXPECT_EQ(GetVANCFrameGeometry(base, GetVANCModeForGeometry(geometry)), geometry) << g;
        EXPECT_EQ(GetKVX3FrameGeometryWidth(geometry), GetKVX3FrameGeometryWidth(base)) << g;
        // The lookup by size only works while every geometry has its own width and height. A new
        // geometry that repeats a size would fail here.
        EXPECT_EQ(GetGeometryFromFrameDimensions(
                      {GetKVX3FrameGeometryWidth(geometry), GetKVX3FrameGeometryHeight(geometry)}),
                  geometry)
            << g;
        // The geometry's text names its raster; the quad ones name the whole picture.
        const std::string text = KVX3FrameGeometryToString(geometry, true);
        EXPECT_EQ(text, std::to_string(GetKVX3FrameGeometryWidth(geometry)) + "x" +
                            std::to_string(GetKVX3FrameGeometryHeight(geometry)))
            << g;
    }
    EXPECT_EQ(GetGeometryFromFrameDimensions({100, 100}), KVX3_FG_INVALID);
    // One scan geometry number serves two standards and the progressive flag decides between them;
    // 0 has no standard even with the flag set.
    EXPECT_EQ(GetKVX3StandardFromScanGeometry(8, false), KVX3_STANDARD_1080);
    EXPECT_EQ(GetKVX3StandardFromScanGeometry(8, true), KVX3_STANDARD_1080p);
    EXPECT_EQ(GetKVX3StandardFromScanGeometry(0, true), KVX3_STANDARD_INVALID);
    for (uint32_t s = 0; s < KVX3_STANDARD_INVALID; ++s)
    {
        const KVX3Standard standard = KVX3Standard(s);
        // A geometry does not tell the high-frame-rate standards from the others.
        if (standard == KVX3_STANDARD_3840HFR || standard == KVX3_STANDARD_4096HFR)
            continue;
        const KVX3FrameGeometry g = GetGeometryFromStandard(standard);
        // The geometry alone loses the transport, so it has to be passed in again to get back to
        // the same standard.
        EXPECT_EQ(GetStandardFromGeometry(g, IsProgressiveTransport(standard)), standard) << s;
        // A standard without a four-times sibling returns itself, and then there is nothing to
        // undo.
        if (Get4xSizedStandard(standard) != standard)
        {
            EXPECT_EQ(GetQuarterSizedStandard(Get4xSizedStandard(standard)), standard) << s;
        }
    }
}

TEST(VideoFormat, SizesAndSearch)
{
    // Ten-bit YCbCr packs 6 pixels into 16 bytes, so a line of 1920 pixels takes 320 * 16 = 5120
    // bytes.
    EXPECT_EQ(GetVideoActiveSize(KVX3_FORMAT_1080i_5994, KVX3_FBF_10BIT_YCBCR), 5120u * 1080);
    // 1080 10-bit YCbCr is a whole number of pages; 525 10-bit (933,120 bytes) is not.
    EXPECT_EQ(GetVideoWriteSize(KVX3_FORMAT_1080i_5994, KVX3_FBF_10BIT_YCBCR), 5529600u);
    // Write sizes round up to whole 4096-byte pages: 933,120 / 4096 is about 227.8, so 228 pages
    // are written.
    EXPECT_EQ(GetVideoWriteSize(KVX3_FORMAT_525_5994, KVX3_FBF_10BIT_YCBCR), 228u * 4096);
    EXPECT_EQ(GetDisplayWidth(KVX3_FORMAT_4x1920x1080p_2500), 3840u);
    EXPECT_EQ(GetDisplayHeight(KVX3_FORMAT_525_5994), 486u);

    struct Row
    {
        bool interlaced, levelB, psf;
        KVX3VideoFormat expected;
    };
    // All rows ask for 25 frames per second at 1920x1080, and only the flags tell them apart.
    // Segmented and level B formats are asked for as interlaced too, and 1080p_5000_B is found at
    // 25 because that is its frame rate.
    const Row rows[] = {{false, false, false, KVX3_FORMAT_1080p_2500},
                        {true, false, false, KVX3_FORMAT_1080i_5000},
                        {true, false, true, KVX3_FORMAT_1080psf_2500_2},
                        {true, true, false, KVX3_FORMAT_1080p_5000_B}};
    for (const Row& r : rows)
        EXPECT_EQ(GetFirstMatchingVideoFormat(KVX3_FRAMERATE_2500, 1080, 1920, r.interlaced,
                                              r.levelB, r.psf),
                  r.expected);
}

TEST(VideoFormat, PredicatesAndTransport)
{
    // Transport and picture are separate questions. A 1080 segmented frame is a progressive
    // picture on a transport that is not progressive, while the 3840x2160 segmented format counts
    // as progressive transport.
    EXPECT_FALSE(IsProgressiveTransport(KVX3_FORMAT_1080psf_2500_2));
    EXPECT_TRUE(IsProgressivePicture(KVX3_FORMAT_1080psf_2500_2));
    EXPECT_FALSE(IsProgressiveTransport(KVX3_FORMAT_1080p_5000_B));
    EXPECT_TRUE(IsProgressiveTransport(KVX3_FORMAT_1080p_5000_A));
    EXPECT_TRUE(IsProgressiveTransport(KVX3_FORMAT_3840x2160psf_2500));
    EXPECT_TRUE(IsYCbCrFormat(KVX3_FBF_INVALID));
    EXPECT_FALSE(IsRGBFormat(KVX3_FBF_INVALID));
    EXPECT_TRUE(Is4KFormat(KVX3VideoFormat(216)));
    // The two predicates are exact opposites for every value, which is why the invalid format has
    // to count as one of them, YCbCr.
    for (uint32_t f = 0; f <= KVX3_FBF_INVALID; ++f)
        EXPECT_NE(IsRGBFormat(KVX3FrameBufferFormat(f)), IsYCbCrFormat(KVX3FrameBufferFormat(f)));
    // Compatible formats share a raster and a line rate: 29.97 segmented frames fit 59.94 fields,
    // but 60 fields run at a different speed.
    EXPECT_TRUE(IsTransportCompatibleFormat(KVX3_FORMAT_1080psf_2997_2, KVX3_FORMAT_1080i_5994));
    EXPECT_FALSE(IsTransportCompatibleFormat(KVX3_FORMAT_1080psf_2997_2, KVX3_FORMAT_1080i_6000));
    EXPECT_EQ(GetTransportCompatibleFormat(KVX3_FORMAT_1080i_6000, KVX3_FORMAT_1080psf_3000_2),
              KVX3_FORMAT_1080psf_3000_2);
    EXPECT_EQ(KVX3FramesizeToByteCount(KVX3_FRAMESIZE_2MB), 2097152u);
    EXPECT_EQ(KVX3FramesizeToByteCount(KVX3_FRAMESIZE_32MB), 33554432u);
    EXPECT_EQ(KVX3FramesizeToByteCount(KVX3_FRAMESIZE_INVALID), 0u);
    EXPECT_EQ(KVX3AudioBufferSizeToByteCount(KVX3AudioBufferSize(2)), 0u);
}

TEST(VideoFormat, ConversionModes)
{
    struct Row
    {
        uint32_t in, out;
        uint32_t mode;
    };
    // Mode 37 is the answer when no conversion exists, as for 1 to 1 or 4 to 30. Equal formats are
    // not refused as such, since 28 to 28 is mode 27.
    const Row rows[] = {{1, 1, 37},  {28, 33, 1}, {6, 2, 31},  {7, 3, 32},  {11, 2, 34},
                        {12, 3, 35}, {10, 1, 36}, {32, 29, 4}, {29, 32, 0}, {28, 28, 27},
                        {4, 30, 37}, {0, 0, 37}};
    for (const Row& r : rows)
        EXPECT_EQ(GetConversionMode(KVX3VideoFormat(r.in), KVX3VideoFormat(r.out)), r.mode)
            << r.in << " to " << r.out;
    // Every tabled mode's own pair finds the mode again.
    for (uint32_t m = 0; m <= 36; ++m)
    {
        const KVX3VideoFormat in = GetInputForConversionMode(KVX3ConversionMode(m));
        const KVX3VideoFormat out = GetOutputForConversionMode(KVX3ConversionMode(m));
        // An unknown input means that the reverse lookup has no pair for the mode. That is
        // accepted only for 13 to 16 and above 30; the rows above already check 31 to 36 in the
        // forward direction.
        if (in != KVX3_FORMAT_UNKNOWN)
        {
            EXPECT_EQ(GetConversionMode(in, out), m);
        }
        else
        {
            EXPECT_TRUE((m >= 13 && m <= 16) || m > 30) << m;
        }
    }
}
