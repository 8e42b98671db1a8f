// The video format named by a channel's hardware state: every supported format comes back from
// the state that programming it leaves, and the listed corner cases.
#include "kvx3devicefeatures.h"
#include "kvx3supporteditems.h"
#include "kvx3utils.h"

#include <gtest/gtest.h>

namespace {

// The standard the format registers hold for a format: the 2K-wide 1080 rasters share the 1080
// codes, and segmented UHD and 4K frames travel as the interlaced quad standards.
KVX3Standard RegisterStandard(KVX3VideoFormat f)
{
    // The starting point is the standard the format itself belongs to; the branches below change
    // it only where the registers hold something else.
    const KVX3Standard s = GetKVX3StandardFromVideoFormat(f);
    // After this folding a 2K raster and an HD raster carry the same code, so the lookup has to
    // tell them apart by geometry or rate.
    if (s == KVX3_STANDARD_2Kx1080p)
        return KVX3_STANDARD_1080p;
    if (s == KVX3_STANDARD_2Kx1080i)
        return KVX3_STANDARD_1080;
    // The IsPSF check matters: true progressive UHD and 4K formats share this standard and must
    // keep it, while only their segmented variants become the interlaced code.
    if (IsPSF(f) && s == KVX3_STANDARD_3840x2160p)
        return KVX3_STANDARD_3840i;
    if (IsPSF(f) && s == KVX3_STANDARD_4096x2160p)
        return KVX3_STANDARD_4096i;
    return s;
}

} // namespace

// Inverse check: each format is broken down into rate, geometry, standard and flags, and the
// lookup has to rebuild the same enumerator from them.
TEST(FormatFromState, SupportedFormatsRoundTrip)
{
    KVX3VideoFormatSet formats;
    ASSERT_TRUE(KVX3DeviceGetSupportedVideoFormats(DEVICE_ID_TAVO_3DLUT, formats));
    // Pinning the count keeps the loop from passing on an empty or shortened set.
    ASSERT_EQ(formats.size(), 63u);
    for (KVX3VideoFormat f : formats)
    {
        // This relies on the order of the enumerators: values from 3840x2160psf_2398 up to
        // 4096x2160p_12000 are quad rasters named as one picture, so they pass false. Every other
        // format passes true, which for quad geometries means four separate squares.
        const bool squares = !(f >= KVX3_FORMAT_3840x2160psf_2398 && f <= KVX3_FORMAT_4096x2160p_12000);
        // Also an enumerator range. Only values between these two 1080i entries are passed as not
        // progressive; every other format passes true, whatever its own scan.
        const bool progressive = !(f >= KVX3_FORMAT_1080i_5000 && f <= KVX3_FORMAT_1080i_6000);
        // KVX3_FORMAT_END is a marker, so a call that leaves the output alone cannot look like a
        // match.
        KVX3VideoFormat back = KVX3_FORMAT_END;
        EXPECT_TRUE(KVX3DeviceGetVideoFormatFromState_Ex2(
            &back, GetKVX3FrameRateFromVideoFormat(f), GetKVX3FrameGeometryFromVideoFormat(f),
            RegisterStandard(f), IsVideoFormatB(f) ? 1 : 0, progressive, squares))
            << f;
        EXPECT_EQ(back, f) << KVX3VideoFormatToString(f);
    }
}

TEST(FormatFromState, CornerCases)
{
    // One register state with the answer it must give; the fields follow the order in which the
    // rows are written, not the argument order of the call, which takes the rate first.
    struct Row
    {
        KVX3Standard standard;
        KVX3FrameRate rate;
        KVX3FrameGeometry geometry;
        // Nonzero marks the B variants, where the register rate is half the named rate: 3000 with
        // the flag set gives a 6000_B format.
        uint32_t smpte372;
        bool progressive, squares;
        bool ok;
        KVX3VideoFormat format;
    };
    // Neighbouring rows change one input to show which one decides. Standard 1080 at 3000 gives
    // 1080i_6000, the progressive flag turns that into 1080psf_3000_2, and the squares flag alone
    // separates 3840x2160p_5000 from 4x1920x1080p_5000. Other rows show inputs being overruled:
    // 625 ignores its rate, and 1080p at 4800 gives a 2K format despite the 1920 geometry.
    const Row rows[] = {
        {KVX3_STANDARD_1080, KVX3_FRAMERATE_3000, KVX3_FG_1920x1080, 0, false, true, true,
         KVX3_FORMAT_1080i_6000},
        {KVX3_STANDARD_1080, KVX3_FRAMERATE_3000, KVX3_FG_1920x1080, 0, true, true, true,
         KVX3_FORMAT_1080psf_3000_2},
        {KVX3_STANDARD_1080, KVX3_FRAMERATE_3000, KVX3_FG_2048x1080, 1, false, true, true,
         KVX3_FORMAT_1080p_2K_6000_B},
        {KVX3_STANDARD_1080, KVX3_FRAMERATE_2500, KVX3_FG_2048x1114, 1, false, true, true,
         KVX3_FORMAT_1080p_5000_B},
        {KVX3_STANDARD_1080, KVX3_FRAMERATE_2400, KVX3_FG_1920x1112, 1, false, true, true,
         KVX3_FORMAT_1080p_2K_4800_B},
        {KVX3_STANDARD_1080, KVX3_FRAMERATE_2997, KVX3_FG_2048x1080, 0, false, true, true,
         KVX3_FORMAT_1080i_5994},
        {KVX3_STANDARD_1080, KVX3_FRAMERATE_6000, KVX3_FG_1920x1080, 0, false, true, false,
         KVX3_FORMAT_UNKNOWN},
        {KVX3_STANDARD_3840x2160p, KVX3_FRAMERATE_5000, KVX3_FG_4x1920x1080, 0, false, false, true,
         KVX3_FORMAT_3840x2160p_5000},
        {KVX3_STANDARD_3840x2160p, KVX3_FRAMERATE_5000, KVX3_FG_4x1920x1080, 0, false, true, true,
         KVX3_FORMAT_4x1920x1080p_5000},
        {KVX3_STANDARD_1080p, KVX3_FRAMERATE_4800, KVX3_FG_1920x1080, 0, false, true, true,
         KVX3_FORMAT_1080p_2K_4800_A},
        {KVX3_STANDARD_625, KVX3_FRAMERATE_6000, KVX3_FG_720x576, 0, false, true, true,
         KVX3_FORMAT_625_5000},
        {KVX3_STANDARD_625, KVX3_FRAMERATE_UNKNOWN, KVX3_FG_720x576, 0, true, true, true,
         KVX3_FORMAT_625psf_2500},
        {KVX3_STANDARD_525, KVX3_FRAMERATE_2997, KVX3_FG_720x486, 0, true, true, true,
         KVX3_FORMAT_525psf_2997},
        {KVX3_STANDARD_2K, KVX3_FRAMERATE_1498, KVX3_FG_2048x1556, 0, false, true, true,
         KVX3_FORMAT_2K_1498},
        {KVX3_STANDARD_2Kx1080p, KVX3_FRAMERATE_2400, KVX3_FG_2048x1080, 0, false, true, false,
         KVX3_FORMAT_UNKNOWN},
        {KVX3_STANDARD_4096HFR, KVX3_FRAMERATE_12000, KVX3_FG_4x2048x1080, 0, false, false, true,
         KVX3_FORMAT_4096x2160p_12000},
        {KVX3_STANDARD_8192, KVX3_FRAMERATE_4795, KVX3_FG_4x4096x2160, 0, false, true, true,
         KVX3_FORMAT_4x4096x2160p_4795},
        {KVX3_STANDARD_1080p, KVX3_FRAMERATE_1500, KVX3_FG_1920x1080, 0, false, true, false,
         KVX3_FORMAT_UNKNOWN},
        {KVX3_STANDARD_INVALID, KVX3_FRAMERATE_2500, KVX3_FG_1920x1080, 0, false, true, false,
         KVX3_FORMAT_UNKNOWN},
    };
    for (const Row& r : rows)
    {
        // Failing rows expect KVX3_FORMAT_UNKNOWN, so starting from another value proves that the
        // lookup writes its output on failure too.
        KVX3VideoFormat f = KVX3_FORMAT_END;
        EXPECT_EQ(KVX3DeviceGetVideoFormatFromState_Ex2(&f, r.rate, r.geometry, r.standard,
                                                        r.smpte372, r.progressive, r.squares),
                  r.ok)
            << r.standard << " " << r.rate << " " << r.geometry;
        EXPECT_EQ(f, r.format) << r.standard << " " << r.rate << " " << r.geometry;
    }
    KVX3VideoFormat f = KVX3_FORMAT_END;
    // The shortest form takes neither a scan nor a squares flag, and names the four-square format
    // here rather than 3840x2160p_5000.
    EXPECT_TRUE(KVX3DeviceGetVideoFormatFromState(&f, KVX3_FRAMERATE_5000, KVX3_FG_4x1920x1080,
                                                  KVX3_STANDARD_3840HFR, 0));
    EXPECT_EQ(f, KVX3_FORMAT_4x1920x1080p_5000);
    // The middle form adds only the progressive flag, which turns standard 1080 at 25 from
    // interlaced into segmented.
    EXPECT_TRUE(KVX3DeviceGetVideoFormatFromState_Ex(&f, KVX3_FRAMERATE_2500, KVX3_FG_1920x1080,
                                                     KVX3_STANDARD_1080, 0, true));
    EXPECT_EQ(f, KVX3_FORMAT_1080psf_2500_2);
    // A null output pointer has to be answered with false before anything is written through it.
    EXPECT_FALSE(KVX3DeviceGetVideoFormatFromState_Ex2(nullptr, KVX3_FRAMERATE_2500,
                                                       KVX3_FG_1920x1080, KVX3_STANDARD_1080, 0,
                                                       false, true));
}

// 120 and 119.88 Hz outside the 4096-wide quad raster name no format: that is a failure, not
// a success without a format.
TEST(FormatFromState, HighRatesWithoutAFormatFail)
{
    // Ten combinations, all with the 1080p standard. KVX3_FG_4x2048x1080 is absent because that
    // geometry does have a 120 Hz format, as the corner cases show.
    for (KVX3FrameRate rate : {KVX3_FRAMERATE_12000, KVX3_FRAMERATE_11988})
        for (KVX3FrameGeometry g : {KVX3_FG_1920x1080, KVX3_FG_4x1920x1080, KVX3_FG_2048x1080,
                                    KVX3_FG_4x3840x2160, KVX3_FG_4x4096x2160})
        {
            KVX3VideoFormat f = KVX3_FORMAT_END;
            EXPECT_FALSE(KVX3DeviceGetVideoFormatFromState_Ex2(&f, rate, g, KVX3_STANDARD_1080p, 0,
                                                               false, true))
                << rate << " " << g;
            EXPECT_EQ(f, KVX3_FORMAT_UNKNOWN);
        }
}
