// The video format that a channel's standard, geometry, rate and link flags name.
#include "kvx3devicefeatures.h"

namespace {

// Turns the state of a video channel into one format by table lookup.
// KVX3DeviceGetVideoFormatFromState_Ex2 sends the standard to one of three helpers: the
// interlaced-transport table, the progressive-transport table, or a switch for the remaining
// standards. Both tables hold one row per frame rate, and ColumnOf reduces the geometry to the
// column to read. Nothing here keeps state, so equal arguments give equal answers. The two shorter
// entry points fill in fixed arguments and call the long one. F pastes its argument onto the
// format prefix, so F(1080i_6000) becomes KVX3_FORMAT_1080i_6000.
#define F(name) KVX3_FORMAT_##name

// The table columns a geometry can select. The names don't give exact widths: Quad4K stands for
// four 3840x2160 frames and Quad8K for four 4096x2160 frames.
enum class GeometryColumn
{
    Quad1080,
    Quad2K,
    TwoK,
    Quad4K,
    Quad8K,
    Other
};

GeometryColumn ColumnOf(KVX3FrameGeometry g)
{
    switch (g)
    {
    case KVX3_FG_4x1920x1080: return GeometryColumn::Quad1080;
    case KVX3_FG_4x2048x1080: return GeometryColumn::Quad2K;
    // The two taller 2048-wide rasters share a column with 2048x1080, so their extra lines don't
    // change the format.
    case KVX3_FG_2048x1080:
    case KVX3_FG_2048x1114:
    case KVX3_FG_2048x1112: return GeometryColumn::TwoK;
    case KVX3_FG_4x3840x2160: return GeometryColumn::Quad4K;
    case KVX3_FG_4x4096x2160: return GeometryColumn::Quad8K;
    // Single 1920-wide geometries land here as well as unlisted ones, so Other is the ordinary HD
    // column and not an error.
    default: return GeometryColumn::Other;
    }
}

// Interlaced-transport standards (1080, 3840i, 4096i), by rate. A format of 0 in a column means
// that column answers as "other".
struct InterlacedRow
{
    // Frame rate of the link, and the search key. The level B formats carry twice this rate: the
    // 3000 row holds 1080p_6000_B.
    KVX3FrameRate rate;
    KVX3VideoFormat levelB2K, levelB;                 // SMPTE 372: 2048x1080, any other geometry
    // Square means four separate rasters, such as 4x1920x1080; TwoSample names the same picture as
    // one raster, such as 3840x2160.
    KVX3VideoFormat quad1080Square, quad1080TwoSample;
    KVX3VideoFormat quad2KSquare, quad2KTwoSample;
    KVX3VideoFormat twoK;
    // Chosen by the progressivePicture flag. At 2400 and 2398 both cells hold the same psf format,
    // so the flag has no effect there.
    KVX3VideoFormat otherProgressive, otherInterlaced;
};

const InterlacedRow kInterlacedRows[] = {
    {KVX3_FRAMERATE_3000, F(1080p_2K_6000_B), F(1080p_6000_B), F(4x1920x1080psf_3000),
     F(3840x2160psf_3000), F(4x2048x1080psf_3000), F(4096x2160psf_3000), F(UNKNOWN),
     F(1080psf_3000_2), F(1080i_6000)},
    {KVX3_FRAMERATE_2997, F(1080p_2K_5994_B), F(1080p_5994_B), F(4x1920x1080psf_2997),
     F(3840x2160psf_2997), F(4x2048x1080psf_2997), F(4096x2160psf_2997), F(UNKNOWN),
     F(1080psf_2997_2), F(1080i_5994)},
    {KVX3_FRAMERATE_2500, F(1080p_2K_5000_B), F(1080p_5000_B), F(4x1920x1080psf_2500),
     F(3840x2160psf_2500), F(4x2048x1080psf_2500), F(4096x2160psf_2500), F(1080psf_2K_2500),
     F(1080psf_2500_2), F(1080i_5000)},
    {KVX3_FRAMERATE_2400, F(1080p_2K_4800_B), F(1080p_2K_4800_B), F(4x1920x1080psf_2400),
     F(3840x2160psf_2400), F(4x2048x1080psf_2400), F(4096x2160psf_2400), F(1080psf_2K_2400),
     F(1080psf_2400), F(1080psf_2400)},
    {KVX3_FRAMERATE_2398, F(1080p_2K_4795_B), F(1080p_2K_4795_B), F(4x1920x1080psf_2398),
     F(3840x2160psf_2398), F(4x2048x1080psf_2398), F(4096x2160psf_2398), F(1080psf_2K_2398),
     F(1080psf_2398), F(1080psf_2398)},
};

// Progressive-transport standards, by rate. 0 means the state names no format.
struct ProgressiveRow
{
    KVX3FrameRate rate;
    KVX3VideoFormat quad1080Square, quad1080TwoSample;
    KVX3VideoFormat quad2KSquare, quad2KTwoSample;
    // Other serves single rasters that are not 2048 wide, for example 1080p_6000_A in the 6000
    // row.
    KVX3VideoFormat twoK, quad4K, quad8K, other;
};

const ProgressiveRow kProgressiveRows[] = {
    {KVX3_FRAMERATE_6000, F(4x1920x1080p_6000), F(3840x2160p_6000), F(4x2048x1080p_6000),
     F(4096x2160p_6000), F(1080p_2K_6000_A), F(4x3840x2160p_6000), F(4x4096x2160p_6000),
     F(1080p_6000_A)},
    {KVX3_FRAMERATE_5994, F(4x1920x1080p_5994), F(3840x2160p_5994), F(4x2048x1080p_5994),
     F(4096x2160p_5994), F(1080p_2K_5994_A), F(4x3840x2160p_5994), F(4x4096x2160p_5994),
     F(1080p_5994_A)},
    {KVX3_FRAMERATE_5000, F(4x1920x1080p_5000), F(3840x2160p_5000), F(4x2048x1080p_5000),
     F(4096x2160p_5000), F(1080p_2K_5000_A), F(4x3840x2160p_5000), F(4x4096x2160p_5000),
     F(1080p_5000_A)},
    {KVX3_FRAMERATE_3000, F(4x1920x1080p_3000), F(3840x2160p_3000), F(4x2048x1080p_3000),
     F(4096x2160p_3000), F(1080p_2K_3000), F(4x3840x2160p_3000), F(4x4096x2160p_3000),
     F(1080p_3000)},
    {KVX3_FRAMERATE_2997, F(4x1920x1080p_2997), F(3840x2160p_2997), F(4x2048x1080p_2997),
     F(4096x2160p_2997), F(1080p_2K_2997), F(4x3840x2160p_2997), F(4x4096x2160p_2997),
     F(1080p_2997)},
    {KVX3_FRAMERATE_2500, F(4x1920x1080p_2500), F(3840x2160p_2500), F(4x2048x1080p_2500),
     F(4096x2160p_2500), F(1080p_2K_2500), F(4x3840x2160p_2500), F(4x4096x2160p_2500),
     F(1080p_2500)},
    {KVX3_FRAMERATE_2400, F(4x1920x1080p_2400), F(3840x2160p_2400), F(4x2048x1080p_2400),
     F(4096x2160p_2400), F(1080p_2K_2400), F(4x3840x2160p_2400), F(4x4096x2160p_2400),
     F(1080p_2400)},
    {KVX3_FRAMERATE_2398, F(4x1920x1080p_2398), F(3840x2160p_2398), F(4x2048x1080p_2398),
     F(4096x2160p_2398), F(1080p_2K_2398), F(4x3840x2160p_2398), F(4x4096x2160p_2398),
     F(1080p_2398)},
    // No 1920-wide 48p raster exists: the 2048-wide one stands in.
    {KVX3_FRAMERATE_4800, F(1080p_2K_4800_A), F(1080p_2K_4800_A), F(4x2048x1080p_4800),
     F(4096x2160p_4800), F(1080p_2K_4800_A), F(1080p_2K_4800_A), F(4x4096x2160p_4800),
     F(1080p_2K_4800_A)},
    {KVX3_FRAMERATE_4795, F(1080p_2K_4795_A), F(1080p_2K_4795_A), F(4x2048x1080p_4795),
     F(4096x2160p_4795), F(1080p_2K_4795_A), F(1080p_2K_4795_A), F(4x4096x2160p_4795),
     F(1080p_2K_4795_A)},
    {KVX3_FRAMERATE_12000, F(UNKNOWN), F(UNKNOWN), F(4x2048x1080p_12000), F(4096x2160p_12000),
     F(UNKNOWN), F(UNKNOWN), F(UNKNOWN), F(UNKNOWN)},
    {KVX3_FRAMERATE_11988, F(UNKNOWN), F(UNKNOWN), F(4x2048x1080p_11988), F(4096x2160p_11988),
     F(UNKNOWN), F(UNKNOWN), F(UNKNOWN), F(UNKNOWN)},
};

// Finds the row for the rate, then picks a cell in a fixed order: dual link first, then geometry,
// then the progressive flag. A rate without a row, such as 6000, gives UNKNOWN.
KVX3VideoFormat FromInterlacedState(KVX3FrameRate rate, KVX3FrameGeometry geometry, bool smpte372,
                                    bool progressivePicture, bool square)
{
    for (const InterlacedRow& r : kInterlacedRows)
    {
        if (r.rate != rate)
            continue;
        // This test comes before the column switch because a level B link decides the format
        // whatever the other flags say. At 3000 with geometry 2048x1080 it returns
        // 1080p_2K_6000_B.
        if (smpte372)
            return geometry == KVX3_FG_2048x1080 ? r.levelB2K : r.levelB;
        switch (ColumnOf(geometry))
        {
        case GeometryColumn::Quad1080: return square ? r.quad1080Square : r.quad1080TwoSample;
        case GeometryColumn::Quad2K: return square ? r.quad2KSquare : r.quad2KTwoSample;
        case GeometryColumn::TwoK:
            // The 3000 and 2997 rows have no 2K psf format. They leave the switch here and are
            // answered as plain HD: 2048x1080 at 3000 without the progressive flag gives
            // 1080i_6000.
            if (r.twoK != KVX3_FORMAT_UNKNOWN)
                return r.twoK;
            break;
        // Quad4K and Quad8K have no cells in this table, so they share the plain HD answer with
        // Other.
        default: break;
        }
        return progressivePicture ? r.otherProgressive : r.otherInterlaced;
    }
    return KVX3_FORMAT_UNKNOWN;
}

// Same lookup for progressive transport. There is no level B or picture flag to weigh, so rate,
// geometry and square settle the cell.
KVX3VideoFormat FromProgressiveState(KVX3FrameRate rate, KVX3FrameGeometry geometry, bool square)
{
    for (const ProgressiveRow& r : kProgressiveRows)
    {
        if (r.rate != rate)
            continue;
        // Each enumerator returns, so a matching row ends the search even when its cell is
        // UNKNOWN. A new GeometryColumn value needs a case here, or the loop would run on to the
        // end and report UNKNOWN.
        switch (ColumnOf(geometry))
        {
        case GeometryColumn::Quad1080: return square ? r.quad1080Square : r.quad1080TwoSample;
        case GeometryColumn::Quad2K: return square ? r.quad2KSquare : r.quad2KTwoSample;
        case GeometryColumn::TwoK: return r.twoK;
        case GeometryColumn::Quad4K: return r.quad4K;
        case GeometryColumn::Quad8K: return r.quad8K;
        case GeometryColumn::Other: return r.other;
        }
    }
    return KVX3_FORMAT_UNKNOWN;
}

// Standards whose format does not depend on geometry or link flags. Only the 525 standard at 2997
// and the 625 standard look at progressivePicture.
KVX3VideoFormat FromOtherState(KVX3Standard standard, KVX3FrameRate rate, bool progressivePicture)
{
    switch (standard)
    {
    case KVX3_STANDARD_720:
        switch (rate)
        {
        case KVX3_FRAMERATE_6000: return F(720p_6000);
        case KVX3_FRAMERATE_5994: return F(720p_5994);
        case KVX3_FRAMERATE_5000: return F(720p_5000);
        case KVX3_FRAMERATE_2500: return F(720p_2500);
        case KVX3_FRAMERATE_2398: return F(720p_2398);
        default: return F(UNKNOWN);
        }
    case KVX3_STANDARD_525:
        switch (rate)
        {
        // The interlaced name counts fields and the psf name counts frames, hence 5994 against
        // 2997 for one link rate.
        case KVX3_FRAMERATE_2997: return progressivePicture ? F(525psf_2997) : F(525_5994);
        case KVX3_FRAMERATE_2400: return F(525_2400);
        case KVX3_FRAMERATE_2398: return F(525_2398);
        default: return F(UNKNOWN);
        }
    case KVX3_STANDARD_625:
        // Every rate: 625 lines run at one rate only.
        return progressivePicture ? F(625psf_2500) : F(625_5000);
    case KVX3_STANDARD_2K:
        switch (rate)
        {
        case KVX3_FRAMERATE_2500: return F(2K_2500);
        case KVX3_FRAMERATE_2400: return F(2K_2400);
        case KVX3_FRAMERATE_2398: return F(2K_2398);
        case KVX3_FRAMERATE_1500: return F(2K_1500);
        case KVX3_FRAMERATE_1498: return F(2K_1498);
        default: return F(UNKNOWN);
        }
    default: return F(UNKNOWN);
    }
}

#undef F

} // namespace

// The full lookup, which the two shorter forms call. For progressive transport smpte372 and
// progressivePicture are ignored; squareDivision matters only for the Quad1080 and Quad2K columns.
bool KVX3DeviceGetVideoFormatFromState_Ex2(KVX3VideoFormat* outFormat, KVX3FrameRate rate,
                                           KVX3FrameGeometry geometry, KVX3Standard standard,
                                           uint32_t smpte372, bool progressivePicture,
                                           bool squareDivision)
{
    // A null result pointer is refused before the lookup, as the answer is written further down
    // whether or not a format was found.
    if (!outFormat)
        return false;
    KVX3VideoFormat format = KVX3_FORMAT_UNKNOWN;
    switch (standard)
    {
    case KVX3_STANDARD_1080:
    case KVX3_STANDARD_3840i:
    case KVX3_STANDARD_4096i:
        format = FromInterlacedState(rate, geometry, smpte372 != 0, progressivePicture,
                                     squareDivision);
        break;
    case KVX3_STANDARD_1080p:
    case KVX3_STANDARD_3840x2160p:
    case KVX3_STANDARD_4096x2160p:
    case KVX3_STANDARD_3840HFR:
    case KVX3_STANDARD_4096HFR:
    case KVX3_STANDARD_7680:
    case KVX3_STANDARD_8192:
        format = FromProgressiveState(rate, geometry, squareDivision);
        break;
    default:
        format = FromOtherState(standard, rate, progressivePicture);
        break;
    }
    // A state that names no format (the high-rate cells outside Q2K included) is a failure.
    *outFormat = format;
    // On failure the caller's variable has already been set to KVX3_FORMAT_UNKNOWN, so it does not
    // keep its old value.
    return format != KVX3_FORMAT_UNKNOWN;
}

// Fixes squareDivision to true, so quad geometries give the four-raster names: 4x1920x1080 at 6000
// on a progressive standard gives 4x1920x1080p_6000, not 3840x2160p_6000.
bool KVX3DeviceGetVideoFormatFromState_Ex(KVX3VideoFormat* outFormat, KVX3FrameRate rate,
                                          KVX3FrameGeometry geometry, KVX3Standard standard,
                                          uint32_t smpte372, bool progressivePicture)
{
    return KVX3DeviceGetVideoFormatFromState_Ex2(outFormat, rate, geometry, standard, smpte372,
                                                 progressivePicture, true);
}

// Also fixes progressivePicture to false, so a 1080 standard at 2500 with a 1920-wide geometry
// reads as 1080i_5000; a caller that knows the picture is psf needs the _Ex form.
bool KVX3DeviceGetVideoFormatFromState(KVX3VideoFormat* outFormat, KVX3FrameRate rate,
                                       KVX3FrameGeometry geometry, KVX3Standard standard,
                                       uint32_t smpte372)
{
    return KVX3DeviceGetVideoFormatFromState_Ex2(outFormat, rate, geometry, standard, smpte372,
                                                 false, true);
}
