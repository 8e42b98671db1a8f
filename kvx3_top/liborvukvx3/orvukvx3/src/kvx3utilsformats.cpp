// Video format arithmetic and format predicates.
#include "kvx3utils.h"

#include "kvx3formatdescriptor.h"

#include <array>
#include <initializer_list>
#include <utility>

namespace {

// Row of the lookup table that the standard, geometry and rate getters index by the numeric format
// value.
struct FormatFacts
{
    KVX3Standard standard;
    KVX3FrameGeometry geometry;
    KVX3FrameRate rate;
    // True where the definition list has an entry for the value. Format values have gaps, and a
    // gap keeps false here along with the invalid standard, invalid geometry and unknown rate.
    bool defined;
};

// Builds the table in two passes: mark each slot as undefined, then let the definition list
// overwrite the slots it names. Values that the list skips stay undefined.
constexpr std::array<FormatFacts, KVX3_FORMAT_END> MakeFormatFacts()
{
    std::array<FormatFacts, KVX3_FORMAT_END> t{};
    // Needed because `t{}` alone would leave zeros, and 0 is a usable standard: it indexes a real
    // 1920x1080 entry in GetGeometryFromStandard. Without this pass a gap would look like a
    // genuine format.
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = {KVX3_STANDARD_INVALID, KVX3_FG_INVALID, KVX3_FRAMERATE_UNKNOWN, false};
// Turns a row of the included list into one assignment; the name and the two text columns are
// ignored here. If two rows carried the same value, the later one would win silently.
#define KVX3_VIDEO_FORMAT(value, name, standard, geometry, rate, fieldName, frameName) \
    t[value] = {KVX3_STANDARD_##standard, KVX3_FG_##geometry, KVX3_FRAMERATE_##rate, true};
#include "kvx3videoformats.def"
#undef KVX3_VIDEO_FORMAT
    return t;
}

// Being constexpr, the table is built during compilation, so it is ready before other static
// initialisers run, and a list value at or past KVX3_FORMAT_END stops the build instead of writing
// out of bounds.
constexpr std::array<FormatFacts, KVX3_FORMAT_END> kFormatFacts = MakeFormatFacts();

// A multi-quadrant or single-link UHD/4K/8K format and the format of one of its quadrants.
struct QuarterPair
{
    KVX3VideoFormat whole;
    KVX3VideoFormat quarter;
};

// Searched in both directions: by `whole` for the quarter size and by `quarter` for the quad size.
// A `whole` appears once, while a 1080-line `quarter` appears twice, once for the four-quadrant
// spelling and once for the single-link one. The UHD PsF formats at 29.97 and 30 pair with the
// interlaced 1080 formats, so 3840x2160psf_2997 yields 1080i_5994.
constexpr QuarterPair kQuarterPairs[] = {
    // 3840-wide rasters to 1920x1080.
    {KVX3_FORMAT_4x1920x1080psf_2398, KVX3_FORMAT_1080psf_2398},
    {KVX3_FORMAT_3840x2160psf_2398, KVX3_FORMAT_1080psf_2398},
    {KVX3_FORMAT_4x1920x1080psf_2400, KVX3_FORMAT_1080psf_2400},
    {KVX3_FORMAT_3840x2160psf_2400, KVX3_FORMAT_1080psf_2400},
    {KVX3_FORMAT_4x1920x1080psf_2500, KVX3_FORMAT_1080psf_2500_2},
    {KVX3_FORMAT_3840x2160psf_2500, KVX3_FORMAT_1080psf_2500_2},
    {KVX3_FORMAT_4x1920x1080psf_2997, KVX3_FORMAT_1080i_5994},
    {KVX3_FORMAT_3840x2160psf_2997, KVX3_FORMAT_1080i_5994},
    {KVX3_FORMAT_4x1920x1080psf_3000, KVX3_FORMAT_1080i_6000},
    {KVX3_FORMAT_3840x2160psf_3000, KVX3_FORMAT_1080i_6000},
    {KVX3_FORMAT_4x1920x1080p_2398, KVX3_FORMAT_1080p_2398},
    {KVX3_FORMAT_3840x2160p_2398, KVX3_FORMAT_1080p_2398},
    {KVX3_FORMAT_4x1920x1080p_2400, KVX3_FORMAT_1080p_2400},
    {KVX3_FORMAT_3840x2160p_2400, KVX3_FORMAT_1080p_2400},
    {KVX3_FORMAT_4x1920x1080p_2500, KVX3_FORMAT_1080p_2500},
    {KVX3_FORMAT_3840x2160p_2500, KVX3_FORMAT_1080p_2500},
    {KVX3_FORMAT_4x1920x1080p_2997, KVX3_FORMAT_1080p_2997},
    {KVX3_FORMAT_3840x2160p_2997, KVX3_FORMAT_1080p_2997},
    {KVX3_FORMAT_4x1920x1080p_3000, KVX3_FORMAT_1080p_3000},
    {KVX3_FORMAT_3840x2160p_3000, KVX3_FORMAT_1080p_3000},
    {KVX3_FORMAT_4x1920x1080p_5000, KVX3_FORMAT_1080p_5000_A},
    {KVX3_FORMAT_3840x2160p_5000, KVX3_FORMAT_1080p_5000_A},
    {KVX3_FORMAT_4x1920x1080p_5994, KVX3_FORMAT_1080p_5994_A},
    {KVX3_FORMAT_3840x2160p_5994, KVX3_FORMAT_1080p_5994_A},
    {KVX3_FORMAT_4x1920x1080p_6000, KVX3_FORMAT_1080p_6000_A},
    {KVX3_FORMAT_3840x2160p_6000, KVX3_FORMAT_1080p_6000_A},
    {KVX3_FORMAT_4x1920x1080p_5000_B, KVX3_FORMAT_1080p_5000_B},
    {KVX3_FORMAT_3840x2160p_5000_B, KVX3_FORMAT_1080p_5000_B},
    {KVX3_FORMAT_4x1920x1080p_5994_B, KVX3_FORMAT_1080p_5994_B},
    {KVX3_FORMAT_3840x2160p_5994_B, KVX3_FORMAT_1080p_5994_B},
    {KVX3_FORMAT_4x1920x1080p_6000_B, KVX3_FORMAT_1080p_6000_B},
    {KVX3_FORMAT_3840x2160p_6000_B, KVX3_FORMAT_1080p_6000_B},
    // 4096-wide rasters to 2048x1080.
    {KVX3_FORMAT_4x2048x1080psf_2398, KVX3_FORMAT_1080psf_2K_2398},
    {KVX3_FORMAT_4096x2160psf_2398, KVX3_FORMAT_1080psf_2K_2398},
    {KVX3_FORMAT_4x2048x1080psf_2400, KVX3_FORMAT_1080psf_2K_2400},
    {KVX3_FORMAT_4096x2160psf_2400, KVX3_FORMAT_1080psf_2K_2400},
    {KVX3_FORMAT_4x2048x1080psf_2500, KVX3_FORMAT_1080psf_2K_2500},
    {KVX3_FORMAT_4096x2160psf_2500, KVX3_FORMAT_1080psf_2K_2500},
    {KVX3_FORMAT_4x2048x1080p_2398, KVX3_FORMAT_1080p_2K_2398},
    {KVX3_FORMAT_4096x2160p_2398, KVX3_FORMAT_1080p_2K_2398},
    {KVX3_FORMAT_4x2048x1080p_2400, KVX3_FORMAT_1080p_2K_2400},
    {KVX3_FORMAT_4096x2160p_2400, KVX3_FORMAT_1080p_2K_2400},
    {KVX3_FORMAT_4x2048x1080p_2500, KVX3_FORMAT_1080p_2K_2500},
    {KVX3_FORMAT_4096x2160p_2500, KVX3_FORMAT_1080p_2K_2500},
    {KVX3_FORMAT_4x2048x1080p_2997, KVX3_FORMAT_1080p_2K_2997},
    {KVX3_FORMAT_4096x2160p_2997, KVX3_FORMAT_1080p_2K_2997},
    {KVX3_FORMAT_4x2048x1080p_3000, KVX3_FORMAT_1080p_2K_3000},
    {KVX3_FORMAT_4096x2160p_3000, KVX3_FORMAT_1080p_2K_3000},
    {KVX3_FORMAT_4x2048x1080p_4795, KVX3_FORMAT_1080p_2K_4795_A},
    {KVX3_FORMAT_4096x2160p_4795, KVX3_FORMAT_1080p_2K_4795_A},
    {KVX3_FORMAT_4x2048x1080p_4800, KVX3_FORMAT_1080p_2K_4800_A},
    {KVX3_FORMAT_4096x2160p_4800, KVX3_FORMAT_1080p_2K_4800_A},
    {KVX3_FORMAT_4x2048x1080p_5000, KVX3_FORMAT_1080p_2K_5000_A},
    {KVX3_FORMAT_4096x2160p_5000, KVX3_FORMAT_1080p_2K_5000_A},
    {KVX3_FORMAT_4x2048x1080p_5994, KVX3_FORMAT_1080p_2K_5994_A},
    {KVX3_FORMAT_4096x2160p_5994, KVX3_FORMAT_1080p_2K_5994_A},
    {KVX3_FORMAT_4x2048x1080p_6000, KVX3_FORMAT_1080p_2K_6000_A},
    {KVX3_FORMAT_4096x2160p_6000, KVX3_FORMAT_1080p_2K_6000_A},
    {KVX3_FORMAT_4x2048x1080p_4795_B, KVX3_FORMAT_1080p_2K_4795_B},
    {KVX3_FORMAT_4096x2160p_4795_B, KVX3_FORMAT_1080p_2K_4795_B},
    {KVX3_FORMAT_4x2048x1080p_4800_B, KVX3_FORMAT_1080p_2K_4800_B},
    {KVX3_FORMAT_4096x2160p_4800_B, KVX3_FORMAT_1080p_2K_4800_B},
    {KVX3_FORMAT_4x2048x1080p_5000_B, KVX3_FORMAT_1080p_2K_5000_B},
    {KVX3_FORMAT_4096x2160p_5000_B, KVX3_FORMAT_1080p_2K_5000_B},
    {KVX3_FORMAT_4x2048x1080p_5994_B, KVX3_FORMAT_1080p_2K_5994_B},
    {KVX3_FORMAT_4096x2160p_5994_B, KVX3_FORMAT_1080p_2K_5994_B},
    {KVX3_FORMAT_4x2048x1080p_6000_B, KVX3_FORMAT_1080p_2K_6000_B},
    {KVX3_FORMAT_4096x2160p_6000_B, KVX3_FORMAT_1080p_2K_6000_B},
    // 8K rasters to the single-link UHD and 4K formats of the same rate.
    {KVX3_FORMAT_4x3840x2160p_2398, KVX3_FORMAT_3840x2160p_2398},
    {KVX3_FORMAT_4x3840x2160p_2400, KVX3_FORMAT_3840x2160p_2400},
    {KVX3_FORMAT_4x3840x2160p_2500, KVX3_FORMAT_3840x2160p_2500},
    {KVX3_FORMAT_4x3840x2160p_2997, KVX3_FORMAT_3840x2160p_2997},
    {KVX3_FORMAT_4x3840x2160p_3000, KVX3_FORMAT_3840x2160p_3000},
    {KVX3_FORMAT_4x3840x2160p_5000, KVX3_FORMAT_3840x2160p_5000},
    {KVX3_FORMAT_4x3840x2160p_5994, KVX3_FORMAT_3840x2160p_5994},
    {KVX3_FORMAT_4x3840x2160p_6000, KVX3_FORMAT_3840x2160p_6000},
    {KVX3_FORMAT_4x3840x2160p_5000_B, KVX3_FORMAT_3840x2160p_5000_B},
    {KVX3_FORMAT_4x3840x2160p_5994_B, KVX3_FORMAT_3840x2160p_5994_B},
    {KVX3_FORMAT_4x3840x2160p_6000_B, KVX3_FORMAT_3840x2160p_6000_B},
    {KVX3_FORMAT_4x4096x2160p_2398, KVX3_FORMAT_4096x2160p_2398},
    {KVX3_FORMAT_4x4096x2160p_2400, KVX3_FORMAT_4096x2160p_2400},
    {KVX3_FORMAT_4x4096x2160p_2500, KVX3_FORMAT_4096x2160p_2500},
    {KVX3_FORMAT_4x4096x2160p_2997, KVX3_FORMAT_4096x2160p_2997},
    {KVX3_FORMAT_4x4096x2160p_3000, KVX3_FORMAT_4096x2160p_3000},
    {KVX3_FORMAT_4x4096x2160p_4795, KVX3_FORMAT_4096x2160p_4795},
    {KVX3_FORMAT_4x4096x2160p_4800, KVX3_FORMAT_4096x2160p_4800},
    {KVX3_FORMAT_4x4096x2160p_5000, KVX3_FORMAT_4096x2160p_5000},
    {KVX3_FORMAT_4x4096x2160p_5994, KVX3_FORMAT_4096x2160p_5994},
    {KVX3_FORMAT_4x4096x2160p_6000, KVX3_FORMAT_4096x2160p_6000},
    {KVX3_FORMAT_4x4096x2160p_4795_B, KVX3_FORMAT_4096x2160p_4795_B},
    {KVX3_FORMAT_4x4096x2160p_4800_B, KVX3_FORMAT_4096x2160p_4800_B},
    {KVX3_FORMAT_4x4096x2160p_5000_B, KVX3_FORMAT_4096x2160p_5000_B},
    {KVX3_FORMAT_4x4096x2160p_5994_B, KVX3_FORMAT_4096x2160p_5994_B},
    {KVX3_FORMAT_4x4096x2160p_6000_B, KVX3_FORMAT_4096x2160p_6000_B},
};

// Both ends are included, so a one-value range is written with equal bounds.
bool InRange(uint32_t v, uint32_t first, uint32_t last)
{
    return v >= first && v <= last;
}

// The four-quadrant (square-division) spellings of UHD and 4K.
bool IsSquareDivisionQuadFormat(KVX3VideoFormat f)
{
    // The second range holds the level-B counterparts of 100 to 107, which
    // GetSupportedKVX3VideoFormatFromInputVideoFormat reaches by subtracting 200. The single-link
    // spellings lie in 200 to 271 and give false.
    return InRange(f, 80, 109) || InRange(f, 300, 307);
}

} // namespace

// The bounds test has to come first, since it guards the array index. A value below the end that
// falls in a gap still gives false.
bool IsDefinedVideoFormat(KVX3VideoFormat format)
{
    return format < KVX3_FORMAT_END && kFormatFacts[format].defined;
}

KVX3Standard GetKVX3StandardFromVideoFormat(KVX3VideoFormat format)
{
    // The standard table stops at 409; the level-B 8K formats after it have none.
    return format <= KVX3_FORMAT_4x4096x2160p_6000 ? kFormatFacts[format].standard
                                                   : KVX3_STANDARD_INVALID;
}

// Unlike the standard lookup, this covers the values after 409 too, so a level-B 8K format has a
// geometry although its standard is invalid. Gaps need no separate test because their slots
// already hold the invalid geometry.
KVX3FrameGeometry GetKVX3FrameGeometryFromVideoFormat(KVX3VideoFormat format)
{
    return format < KVX3_FORMAT_END ? kFormatFacts[format].geometry : KVX3_FG_INVALID;
}

KVX3FrameRate GetKVX3FrameRateFromVideoFormat(KVX3VideoFormat format)
{
    return format < KVX3_FORMAT_END ? kFormatFacts[format].rate : KVX3_FRAMERATE_UNKNOWN;
}

// Replaces a level-B UHD, 4K or 8K format by its level-A counterpart, and returns other formats
// unchanged, including the level-B 1080 formats 18 to 20 and 117 to 121.
KVX3VideoFormat GetSupportedKVX3VideoFormatFromInputVideoFormat(KVX3VideoFormat format)
{
    struct Shift
    {
        uint32_t first, last;
        int32_t delta;
    };
    // The ranges do not overlap, so at most one row applies. Traced: 268 falls in 267 to 271 and
    // becomes 268 - 7 = 261; 305 becomes 105; 412 becomes 407. The targets all lie in
    // kLevelAFormats.
    static const Shift kShifts[] = {{213, 215, -3}, {267, 271, -7}, {300, 302, -200},
                                    {303, 307, -200}, {358, 360, -3}, {410, 414, -5}};
    // The sum is done in signed arithmetic because the deltas are negative, then cast back to the
    // enum.
    for (const Shift& s : kShifts)
        if (InRange(format, s.first, s.last))
            return KVX3VideoFormat(int32_t(format) + s.delta);
    return format;
}

// Takes one step down per call: 4x3840x2160p_2398 gives 3840x2160p_2398, and a second call gives
// 1080p_2398. A format with no quarter comes back unchanged, so a caller that must detect this has
// to compare the result with its argument.
KVX3VideoFormat GetQuarterSizedVideoFormat(KVX3VideoFormat format)
{
    for (const QuarterPair& p : kQuarterPairs)
        if (p.whole == format)
            return p.quarter;
    return format;
}

// Reverse lookup in kQuarterPairs. For 1080p_5000_A the flag picks between 4x1920x1080p_5000
// (true) and 3840x2160p_5000 (false), so both candidates are gathered before choosing. A
// four-quadrant UHD or 4K format is not in the `quarter` column and is returned as it came.
KVX3VideoFormat GetQuadSizedVideoFormat(KVX3VideoFormat format, bool isSquareDivision)
{
    KVX3VideoFormat square = KVX3_FORMAT_UNKNOWN;
    KVX3VideoFormat twoSample = KVX3_FORMAT_UNKNOWN;
    for (const QuarterPair& p : kQuarterPairs)
    {
        if (p.quarter != format)
            continue;
        // Relies on the 8K geometries sorting after the UHD and 4K ones in the enum. Without this
        // early return an 8K match would be filed under `twoSample`, and a call with the flag set
        // would miss it and return its input.
        if (GetKVX3FrameGeometryFromVideoFormat(p.whole) >= KVX3_FG_4x3840x2160)
            return p.whole; // 8K: one spelling only, whatever the flag
        (IsSquareDivisionQuadFormat(p.whole) ? square : twoSample) = p.whole;
    }
    const KVX3VideoFormat chosen = isSquareDivision ? square : twoSample;
    // Falls back to the input when the requested spelling has no row, and not to the other
    // spelling.
    return chosen != KVX3_FORMAT_UNKNOWN ? chosen : format;
}

// Divides by one level, so an 8K geometry needs two calls to reach 1080 lines: 4x3840x2160 to
// 4x1920x1080 to 1920x1080. Geometries without a quarter, the tall VANC forms among them, pass
// through unchanged.
KVX3FrameGeometry GetQuarterSizedGeometry(KVX3FrameGeometry geometry)
{
    switch (geometry)
    {
    case KVX3_FG_4x1920x1080: return KVX3_FG_1920x1080;
    case KVX3_FG_4x2048x1080: return KVX3_FG_2048x1080;
    case KVX3_FG_4x3840x2160: return KVX3_FG_4x1920x1080;
    case KVX3_FG_4x4096x2160: return KVX3_FG_4x2048x1080;
    default: return geometry;
    }
}

// Exact inverse of GetQuarterSizedGeometry for the four geometries listed. The two 8K geometries
// have nothing above them and are returned unchanged.
KVX3FrameGeometry Get4xSizedGeometry(KVX3FrameGeometry geometry)
{
    switch (geometry)
    {
    case KVX3_FG_1920x1080: return KVX3_FG_4x1920x1080;
    case KVX3_FG_2048x1080: return KVX3_FG_4x2048x1080;
    case KVX3_FG_4x1920x1080: return KVX3_FG_4x3840x2160;
    case KVX3_FG_4x2048x1080: return KVX3_FG_4x4096x2160;
    default: return geometry;
    }
}

// The HFR standards collapse into the same result as the plain ones, so the step cannot be undone
// exactly: 3840HFR gives 1080p, and Get4xSizedStandard turns that into 3840x2160p.
KVX3Standard GetQuarterSizedStandard(KVX3Standard standard)
{
    switch (standard)
    {
    case KVX3_STANDARD_3840x2160p:
    case KVX3_STANDARD_3840HFR: return KVX3_STANDARD_1080p;
    case KVX3_STANDARD_4096x2160p:
    case KVX3_STANDARD_4096HFR: return KVX3_STANDARD_2Kx1080p;
    case KVX3_STANDARD_7680: return KVX3_STANDARD_3840x2160p;
    case KVX3_STANDARD_8192: return KVX3_STANDARD_4096x2160p;
    case KVX3_STANDARD_3840i: return KVX3_STANDARD_1080;
    case KVX3_STANDARD_4096i: return KVX3_STANDARD_2Kx1080i;
    default: return standard;
    }
}

// The flag matters for the two 1080 standards, which say nothing of the wanted width. From UHD or
// 4K upwards the width follows from the standard itself and the flag is ignored. Standards that
// are not listed, such as the 2Kx1080 ones, come back unchanged.
KVX3Standard Get4xSizedStandard(KVX3Standard standard, bool is4096Wide)
{
    switch (standard)
    {
    case KVX3_STANDARD_1080: return is4096Wide ? KVX3_STANDARD_4096i : KVX3_STANDARD_3840i;
    case KVX3_STANDARD_1080p:
        return is4096Wide ? KVX3_STANDARD_4096x2160p : KVX3_STANDARD_3840x2160p;
    case KVX3_STANDARD_3840x2160p:
    case KVX3_STANDARD_3840HFR: return KVX3_STANDARD_7680;
    case KVX3_STANDARD_4096x2160p:
    case KVX3_STANDARD_4096HFR: return KVX3_STANDARD_8192;
    default: return standard;
    }
}

// The progressive flag decides between the two 1080 standards for codes 4 and 8 and has no effect
// on the others. Unlisted codes, 0 included, give the invalid standard.
KVX3Standard GetKVX3StandardFromScanGeometry(uint8_t geometryCode, bool isProgressive)
{
    switch (geometryCode)
    {
    case 1: return KVX3_STANDARD_525;
    case 2: return KVX3_STANDARD_625;
    case 3: return KVX3_STANDARD_720;
    case 4:
    case 8: return isProgressive ? KVX3_STANDARD_1080p : KVX3_STANDARD_1080;
    case 9: return KVX3_STANDARD_2K;
    default: return KVX3_STANDARD_INVALID;
    }
}

namespace {

// A raster family: the base (VANC-free) geometry and its tall and taller forms.
struct VancFamily
{
    // A raster with a single tall form stores it in both `tall` and `taller`, as 1280x720 does
    // with 1280x740, so that either VANC mode yields a usable geometry.
    KVX3FrameGeometry base, tall, taller;
};

// No geometry occurs in two rows, which lets FamilyOf stop at the first hit. Quad rasters have no
// row, as they have no tall forms here.
constexpr VancFamily kVancFamilies[] = {
    {KVX3_FG_1920x1080, KVX3_FG_1920x1112, KVX3_FG_1920x1114},
    {KVX3_FG_1280x720, KVX3_FG_1280x740, KVX3_FG_1280x740},
    {KVX3_FG_720x486, KVX3_FG_720x508, KVX3_FG_720x514},
    {KVX3_FG_720x576, KVX3_FG_720x598, KVX3_FG_720x612},
    {KVX3_FG_2048x1080, KVX3_FG_2048x1112, KVX3_FG_2048x1114},
    {KVX3_FG_2048x1556, KVX3_FG_2048x1588, KVX3_FG_2048x1588},
};

// Accepts any member of a family, not just its base. The result points into the static table, or
// is null for a geometry without a family, so callers test it before use.
const VancFamily* FamilyOf(KVX3FrameGeometry g)
{
    for (const VancFamily& f : kVancFamilies)
        if (f.base == g || f.tall == g || f.taller == g)
            return &f;
    return nullptr;
}

} // namespace

// Strips the VANC lines from a geometry: 1920x1114 becomes 1920x1080. Quad geometries have no
// family and stay as they are. The range test depends on 4x4096x2160 being the last valid value of
// the enum.
KVX3FrameGeometry GetNormalizedFrameGeometry(KVX3FrameGeometry geometry)
{
    if (geometry > KVX3_FG_4x4096x2160)
        return KVX3_FG_INVALID;
    const VancFamily* family = FamilyOf(geometry);
    return family ? family->base : geometry;
}

// Goes through the family instead of adjusting the geometry given, so the starting form does not
// matter: 1920x1112 with the taller mode gives 1920x1114, and with the off mode 1920x1080. A
// geometry without tall forms is returned unchanged in the tall modes too; an out-of-range mode or
// geometry gives the invalid one.
KVX3FrameGeometry GetVANCFrameGeometry(KVX3FrameGeometry geometry, KVX3VANCMode vancMode)
{
    if (vancMode > KVX3_VANCMODE_TALLER || geometry > KVX3_FG_4x4096x2160)
        return KVX3_FG_INVALID;
    if (vancMode == KVX3_VANCMODE_OFF)
        return GetNormalizedFrameGeometry(geometry);
    const VancFamily* family = FamilyOf(geometry);
    if (!family)
        return geometry;
    return vancMode == KVX3_VANCMODE_TALL ? family->tall : family->taller;
}

// Depends on enum order, not on kVancFamilies: a geometry value added at or below 720x612 would
// count as having VANC forms even without a row there.
bool HasVANCGeometries(KVX3FrameGeometry geometry)
{
    return geometry <= KVX3_FG_720x612;
}

// Does not fully undo GetVANCFrameGeometry. Where one geometry serves both tall modes, the answer
// is the tall one: 1280x720 asked for as taller gives 1280x740, which reads back here as tall.
// Base and quad geometries report off.
KVX3VANCMode GetVANCModeForGeometry(KVX3FrameGeometry geometry)
{
    switch (geometry)
    {
    case KVX3_FG_720x508:
    case KVX3_FG_720x598:
    case KVX3_FG_1920x1112:
    case KVX3_FG_1280x740:
    case KVX3_FG_2048x1588:
    case KVX3_FG_2048x1112: return KVX3_VANCMODE_TALL;
    case KVX3_FG_1920x1114:
    case KVX3_FG_2048x1114:
    case KVX3_FG_720x514:
    case KVX3_FG_720x612: return KVX3_VANCMODE_TALLER;
    default: return geometry <= KVX3_FG_4x4096x2160 ? KVX3_VANCMODE_OFF : KVX3_VANCMODE_INVALID;
    }
}

// Several standards share a geometry, so the scan type is lost on the way: 1080 and 1080p both
// give 1920x1080.
KVX3FrameGeometry GetGeometryFromStandard(KVX3Standard standard)
{
    // Indexed by the numeric standard, so the entries must keep the order of the enum. A standard
    // added before the invalid value lengthens the array, and without a matching entry its last
    // slot would be zero without any compiler error.
    static const KVX3FrameGeometry kGeometry[KVX3_STANDARD_INVALID] = {
        KVX3_FG_1920x1080,   KVX3_FG_1280x720,    KVX3_FG_720x486,     KVX3_FG_720x576,
        KVX3_FG_1920x1080,   KVX3_FG_2048x1556,   KVX3_FG_2048x1080,   KVX3_FG_2048x1080,
        KVX3_FG_4x1920x1080, KVX3_FG_4x2048x1080, KVX3_FG_4x1920x1080, KVX3_FG_4x2048x1080,
        KVX3_FG_4x3840x2160, KVX3_FG_4x4096x2160, KVX3_FG_4x1920x1080, KVX3_FG_4x2048x1080};
    return standard < KVX3_STANDARD_INVALID ? kGeometry[standard] : KVX3_FG_INVALID;
}

// Normalising first lets the tall forms share the cases of their base. The progressive flag is
// ignored for geometries that have one standard here, such as 1280x720 and the 8K ones. The HFR
// standards are never returned, so going from one of them to a geometry and back gives the plain
// UHD or 4K standard.
KVX3Standard GetStandardFromGeometry(KVX3FrameGeometry geometry, bool isProgressive)
{
    switch (GetNormalizedFrameGeometry(geometry))
    {
    case KVX3_FG_1920x1080: return isProgressive ? KVX3_STANDARD_1080p : KVX3_STANDARD_1080;
    case KVX3_FG_1280x720: return KVX3_STANDARD_720;
    case KVX3_FG_720x486: return KVX3_STANDARD_525;
    case KVX3_FG_720x576: return KVX3_STANDARD_625;
    case KVX3_FG_2048x1080:
        return isProgressive ? KVX3_STANDARD_2Kx1080p : KVX3_STANDARD_2Kx1080i;
    case KVX3_FG_2048x1556: return KVX3_STANDARD_2K;
    case KVX3_FG_4x1920x1080:
        return isProgressive ? KVX3_STANDARD_3840x2160p : KVX3_STANDARD_3840i;
    case KVX3_FG_4x2048x1080:
        return isProgressive ? KVX3_STANDARD_4096x2160p : KVX3_STANDARD_4096i;
    case KVX3_FG_4x3840x2160: return KVX3_STANDARD_7680;
    case KVX3_FG_4x4096x2160: return KVX3_STANDARD_8192;
    default: return KVX3_STANDARD_INVALID;
    }
}

// The geometry is split into a standard and a VANC mode, and the descriptor puts them together
// again. The mode has to be passed, because GetStandardFromGeometry reduces a tall form to its
// base and the extra lines would otherwise be lost.
uint32_t GetKVX3FrameGeometryHeight(KVX3FrameGeometry geometry)
{
    const KVX3FormatDescriptor fd(GetStandardFromGeometry(geometry, true), KVX3_FBF_8BIT_YCBCR,
                                  GetVANCModeForGeometry(geometry));
    return fd.GetRasterHeight();
}

// VANC stays off here, unlike in the height function, because the forms of one family differ in
// height and not in width.
uint32_t GetKVX3FrameGeometryWidth(KVX3FrameGeometry geometry)
{
    const KVX3FormatDescriptor fd(GetStandardFromGeometry(geometry, true), KVX3_FBF_8BIT_YCBCR,
                                  KVX3_VANCMODE_OFF);
    return fd.GetRasterWidth();
}

// Tries the geometries in enum order and returns the first whose width and height both match
// exactly; there is no nearest match. Candidates can need two descriptors each, so this is better
// kept out of per-frame paths.
KVX3FrameGeometry GetGeometryFromFrameDimensions(const KVX3FrameDimensions& dimensions)
{
    for (uint32_t g = 0; g < KVX3_FG_INVALID; ++g)
    {
        const KVX3FrameGeometry geometry = KVX3FrameGeometry(g);
        if (GetKVX3FrameGeometryWidth(geometry) == dimensions.GetWidth() &&
            GetKVX3FrameGeometryHeight(geometry) == dimensions.GetHeight())
            return geometry;
    }
    return KVX3_FG_INVALID;
}

uint32_t GetDisplayWidth(KVX3VideoFormat format)
{
    return KVX3FormatDescriptor(format, KVX3_FBF_8BIT_YCBCR, KVX3_VANCMODE_OFF).GetRasterWidth();
}

// Subtracting the first active line leaves the visible picture lines, without any VANC lines above
// them.
uint32_t GetDisplayHeight(KVX3VideoFormat format)
{
    const KVX3FormatDescriptor fd(format, KVX3_FBF_8BIT_YCBCR, KVX3_VANCMODE_OFF);
    return fd.GetRasterHeight() - fd.GetFirstActiveLine();
}

uint32_t GetVideoActiveSize(KVX3VideoFormat format, KVX3FrameBufferFormat pixelFormat,
                            KVX3VANCMode vancMode)
{
    return KVX3FormatDescriptor(format, pixelFormat, vancMode).GetTotalBytes();
}

// Rounds the size up to whole 4096-byte blocks. With 4147200 bytes the low 12 bits hold 2048, so
// they are cleared to give 4145152 and one block is added, giving 4149248. A size that is already
// a multiple is kept, not enlarged by a block.
uint32_t GetVideoWriteSize(KVX3VideoFormat format, KVX3FrameBufferFormat pixelFormat,
                           KVX3VANCMode vancMode)
{
    const uint32_t size = GetVideoActiveSize(format, pixelFormat, vancMode);
    return (size & 0xFFF) ? (size & ~uint32_t(0xFFF)) + 4096 : size;
}

// ---- Predicates -------------------------------------------------------------------------------

namespace {

// Bit set over the format values, filled from value ranges.
struct FormatSet
{
    // One bit per format value; adding 63 before dividing rounds the word count up so that the
    // last values still have a word.
    std::array<uint64_t, (KVX3_FORMAT_END + 63) / 64> words{};

    // Both ends of a pair are included. Value 213 sets bit 21 of word 3, since 3 * 64 + 21 = 213.
    // The sets below are constexpr, so a range running past the last word fails to compile.
    constexpr FormatSet(std::initializer_list<std::pair<uint32_t, uint32_t>> ranges)
    {
        for (const auto& r : ranges)
            for (uint32_t v = r.first; v <= r.second; ++v)
                words[v / 64] |= uint64_t(1) << (v % 64);
    }
    // The range test protects the word index, so any value may be passed; those at or past the end
    // are simply not members.
    constexpr bool Has(uint32_t v) const
    {
        return v < KVX3_FORMAT_END && ((words[v / 64] >> (v % 64)) & 1u) != 0;
    }
};

// This set and the ones below hold raw enum values. Renumbering or adding formats does not update
// them, so they must be checked by hand together with kShifts and the InRange calls.
constexpr FormatSet kPsfFormats{{6, 7},     {15, 16},   {27, 30},   {36, 37},   {80, 82},
                                {86, 88},   {94, 95},   {98, 99},   {200, 202}, {208, 209},
                                {250, 252}, {258, 259}};
constexpr FormatSet k2KFormats{{13, 16}, {26, 27}, {64, 68}, {110, 121}};
// Shares no value with kLevelBFormats. A format may be in neither set, so a false answer from
// IsVideoFormatA does not imply level B.
constexpr FormatSet kLevelAFormats{{23, 25},   {110, 111}, {114, 116}, {100, 107},
                                   {210, 212}, {260, 264}, {355, 357}, {405, 409}};
constexpr FormatSet kLevelBFormats{{18, 20},   {117, 121}, {213, 215}, {267, 271},
                                   {300, 307}, {358, 360}, {410, 414}};
// Has no value in common with the PsF or level-B sets, nor with the 4K and 8K ranges below.
constexpr FormatSet kJ2KFormats{{1, 5}, {8, 14}, {17, 17}, {21, 26}, {32, 33}, {110, 114}};

// Taking the array by reference lets the compiler deduce its length, so the lists need neither a
// count nor an end marker.
template <size_t N>
bool IsPixelFormatIn(KVX3FrameBufferFormat f, const KVX3FrameBufferFormat (&list)[N])
{
    for (KVX3FrameBufferFormat m : list)
        if (m == f)
            return true;
    return false;
}

} // namespace

bool IsPSF(KVX3VideoFormat format) { return kPsfFormats.Has(format); }

// Defined by exclusion: whatever is not one of the five interlaced formats counts as progressive,
// undefined values included. Formats 28 to 30 are progressive pictures here, although
// InterlacedTwin pairs them with the interlaced 1 to 3.
bool IsProgressivePicture(KVX3VideoFormat format)
{
    return !(InRange(format, 1, 3) || format == KVX3_FORMAT_525_5994 ||
             format == KVX3_FORMAT_625_5000);
}

// The range test treats each standard numbered from 3840x2160p to 8192 as progressive, so the
// interlaced 3840i and 4096i must stay outside those bounds in the enum.
bool IsProgressiveTransport(KVX3Standard standard)
{
    return standard == KVX3_STANDARD_720 || standard == KVX3_STANDARD_1080p ||
           standard == KVX3_STANDARD_2Kx1080p ||
           InRange(standard, KVX3_STANDARD_3840x2160p, KVX3_STANDARD_8192);
}

// Follows the standard lookup, so a format without a standard gives false. False therefore does
// not prove that the format is interlaced.
bool IsProgressiveTransport(KVX3VideoFormat format)
{
    return IsProgressiveTransport(GetKVX3StandardFromVideoFormat(format));
}

bool Is2KFormat(KVX3VideoFormat format) { return k2KFormats.Has(format); }

// Covers both the four-quadrant and the single-link spellings. It tests number ranges without
// asking whether a value is defined; IsDefinedVideoFormat answers that.
bool Is4KFormat(KVX3VideoFormat format)
{
    return InRange(format, 80, 109) || InRange(format, 200, 271) || InRange(format, 300, 307);
}

bool Is8KFormat(KVX3VideoFormat format)
{
    return InRange(format, 350, 360) || InRange(format, 400, 414);
}

bool IsVideoFormatA(KVX3VideoFormat format) { return kLevelAFormats.Has(format); }
bool IsVideoFormatB(KVX3VideoFormat format) { return kLevelBFormats.Has(format); }
bool IsVideoFormatJ2KSupported(KVX3VideoFormat format) { return kJ2KFormats.Has(format); }

bool IsRGBFormat(KVX3FrameBufferFormat format)
{
    static const KVX3FrameBufferFormat kRGB[] = {
        KVX3_FBF_ARGB,         KVX3_FBF_RGBA,         KVX3_FBF_10BIT_RGB,
        KVX3_FBF_ABGR,         KVX3_FBF_10BIT_DPX,    KVX3_FBF_24BIT_RGB,
        KVX3_FBF_24BIT_BGR,    KVX3_FBF_10BIT_DPX_LE, KVX3_FBF_48BIT_RGB,
        KVX3_FBF_12BIT_RGB_PACKED, KVX3_FBF_10BIT_RGB_PACKED, KVX3_FBF_10BIT_ARGB,
        KVX3_FBF_16BIT_ARGB,   KVX3_FBF_10BIT_RAW_RGB};
    return IsPixelFormatIn(format, kRGB);
}

// Plain complement of the RGB list, so any value missing from that list counts as YCbCr. A new RGB
// pixel format must be added there or it will be classed wrongly here.
bool IsYCbCrFormat(KVX3FrameBufferFormat format) { return !IsRGBFormat(format); }

// Alpha does not imply RGB: 10BIT_YCBCRA is in this list and not in the RGB one.
bool IsAlphaChannelFormat(KVX3FrameBufferFormat format)
{
    static const KVX3FrameBufferFormat kAlpha[] = {KVX3_FBF_ARGB, KVX3_FBF_RGBA,
                                                   KVX3_FBF_ABGR, KVX3_FBF_10BIT_YCBCRA,
                                                   KVX3_FBF_10BIT_ARGB, KVX3_FBF_16BIT_ARGB};
    return IsPixelFormatIn(format, kAlpha);
}

bool IsRaw(KVX3FrameBufferFormat format)
{
    return format == KVX3_FBF_10BIT_RAW_RGB || format == KVX3_FBF_10BIT_RAW_YCBCR;
}

bool Is8BitFrameBufferFormat(KVX3FrameBufferFormat format)
{
    static const KVX3FrameBufferFormat k8Bit[] = {KVX3_FBF_8BIT_YCBCR, KVX3_FBF_ARGB,
                                                  KVX3_FBF_RGBA, KVX3_FBF_8BIT_YCBCR_YUY2,
                                                  KVX3_FBF_ABGR, KVX3_FBF_8BIT_DVCPRO};
    return IsPixelFormatIn(format, k8Bit);
}

namespace {

// The interlaced 1080 format that travels like a PsF one, or the format itself.
KVX3VideoFormat InterlacedTwin(KVX3VideoFormat f)
{
    // Maps 28 to 1, 29 to 2 and 30 to 3.
    return InRange(f, 28, 30) ? KVX3VideoFormat(f - 27) : f;
}

} // namespace

// Symmetric in its arguments. Formats 1 and 28 are compatible because both reduce to 1; 1 and 29
// are not, as they reduce to 1 and 2.
bool IsTransportCompatibleFormat(KVX3VideoFormat format1, KVX3VideoFormat format2)
{
    if (format1 == format2)
        return true;
    const KVX3VideoFormat a = InterlacedTwin(format1);
    const KVX3VideoFormat b = InterlacedTwin(format2);
    return a == b && InRange(a, 1, 3);
}

// Lets a caller keep its preferred spelling of a signal: for format 1 a wish for 28 is granted,
// while a wish for 29 is refused and 1 is returned.
KVX3VideoFormat GetTransportCompatibleFormat(KVX3VideoFormat format, KVX3VideoFormat wanted)
{
    return IsTransportCompatibleFormat(format, wanted) ? wanted : format;
}

// All six conditions must hold, and the lowest format value wins when several match. A
// four-quadrant format numbered 80 to 109 is thus found before a single-link one from 200 up that
// has the same size and rate. The flags are exact demands, not hints: with isPSF false a PsF
// format is never returned.
KVX3VideoFormat GetFirstMatchingVideoFormat(KVX3FrameRate rate, uint16_t displayHeight,
                                            uint16_t displayWidth, bool isInterlaced,
                                            bool isLevelB, bool isPSF)
{
    for (uint32_t v = 1; v < KVX3_FORMAT_END; ++v)
    {
        const KVX3VideoFormat f = KVX3VideoFormat(v);
        // The table lookup of the rate comes first, which spares building descriptors for most
        // mismatches.
        if (GetKVX3FrameRateFromVideoFormat(f) == rate && GetDisplayHeight(f) == displayHeight &&
            GetDisplayWidth(f) == displayWidth && IsProgressiveTransport(f) != isInterlaced &&
            IsPSF(f) == isPSF && IsVideoFormatB(f) == isLevelB)
            return f;
    }
    return KVX3_FORMAT_UNKNOWN;
}

uint32_t KVX3FramesizeToByteCount(KVX3Framesize size)
{
    // Follows the enum order, which is not ascending: index 3 is 16 and index 4 is 6, giving 6 *
    // 1048576 = 6291456 bytes. Sizes must not be compared by their enum values. The largest, 32
    // megabytes, fits easily in 32 bits.
    static const uint8_t kMegabytes[KVX3_FRAMESIZE_INVALID] = {2,  4,  8,  16, 6,  10, 12, 14,
                                                               18, 20, 22, 24, 26, 28, 30, 32};
    return size < KVX3_FRAMESIZE_INVALID ? uint32_t(kMegabytes[size]) * 1048576u : 0;
}

// Sizes other than the two listed give 0, which callers should check before dividing by or
// allocating from the result.
uint32_t KVX3AudioBufferSizeToByteCount(KVX3AudioBufferSize size)
{
    switch (size)
    {
    case KVX3_AUDIO_BUFFER_STANDARD: return 1048576;
    case KVX3_AUDIO_BUFFER_BIG: return 4194304;
    default: return 0;
    }
}

namespace {

struct ConversionRow
{
    KVX3VideoFormat in, out;
};

// Input and output format of modes 0 to 30 (13 to 16 have none).
constexpr ConversionRow kConversionRows[] = {
    {KVX3_FORMAT_1080i_5994, KVX3_FORMAT_525_5994},  {KVX3_FORMAT_1080i_5000, KVX3_FORMAT_625_5000},
    {KVX3_FORMAT_720p_5994, KVX3_FORMAT_525_5994},   {KVX3_FORMAT_720p_5000, KVX3_FORMAT_625_5000},
    {KVX3_FORMAT_525_5994, KVX3_FORMAT_1080i_5994},  {KVX3_FORMAT_525_5994, KVX3_FORMAT_720p_5994},
    {KVX3_FORMAT_625_5000, KVX3_FORMAT_1080i_5000},  {KVX3_FORMAT_625_5000, KVX3_FORMAT_720p_5000},
    {KVX3_FORMAT_720p_5000, KVX3_FORMAT_1080i_5000}, {KVX3_FORMAT_720p_5994, KVX3_FORMAT_1080i_5994},
    {KVX3_FORMAT_720p_6000, KVX3_FORMAT_1080i_6000}, {KVX3_FORMAT_1080psf_2398, KVX3_FORMAT_525_2398},
    {KVX3_FORMAT_1080psf_2398, KVX3_FORMAT_525_5994}, {KVX3_FORMAT_UNKNOWN, KVX3_FORMAT_UNKNOWN},
    {KVX3_FORMAT_UNKNOWN, KVX3_FORMAT_UNKNOWN},      {KVX3_FORMAT_UNKNOWN, KVX3_FORMAT_UNKNOWN},
    {KVX3_FORMAT_UNKNOWN, KVX3_FORMAT_UNKNOWN},      {KVX3_FORMAT_1080i_5000, KVX3_FORMAT_720p_5000},
    {KVX3_FORMAT_1080i_5994, KVX3_FORMAT_720p_5994}, {KVX3_FORMAT_1080i_6000, KVX3_FORMAT_720p_6000},
    {KVX3_FORMAT_1080psf_2398, KVX3_FORMAT_720p_2398}, {KVX3_FORMAT_720p_2398, KVX3_FORMAT_1080psf_2398},
    {KVX3_FORMAT_525_2398, KVX3_FORMAT_1080psf_2398}, {KVX3_FORMAT_525_5994, KVX3_FORMAT_525_5994},
    {KVX3_FORMAT_625_5000, KVX3_FORMAT_625_5000},    {KVX3_FORMAT_525_5994, KVX3_FORMAT_525psf_2997},
    {KVX3_FORMAT_625_5000, KVX3_FORMAT_625psf_2500}, {KVX3_FORMAT_1080i_5000, KVX3_FORMAT_1080psf_2500_2},
    {KVX3_FORMAT_1080i_5994, KVX3_FORMAT_1080psf_2997_2},
    {KVX3_FORMAT_1080i_6000, KVX3_FORMAT_1080psf_3000_2},
    {KVX3_FORMAT_1080p_3000, KVX3_FORMAT_720p_6000},
};
// Also the number of the first extra mode, 31. Adding a row to the table above would shift the
// modes that GetConversionMode derives from kExtraModeRows.
constexpr uint32_t kTabledModes = sizeof(kConversionRows) / sizeof(kConversionRows[0]);

// Modes that only the pair lookup produces.
constexpr ConversionRow kExtraModeRows[] = {
    {KVX3_FORMAT_1080psf_2398, KVX3_FORMAT_1080i_5994}, // 31
    {KVX3_FORMAT_1080psf_2400, KVX3_FORMAT_1080i_6000}, // 32
    {KVX3_FORMAT_UNKNOWN, KVX3_FORMAT_UNKNOWN},         // 33: no pair
    {KVX3_FORMAT_1080p_2398, KVX3_FORMAT_1080i_5994},   // 34
    {KVX3_FORMAT_1080p_2400, KVX3_FORMAT_1080i_6000},   // 35
    {KVX3_FORMAT_1080p_2500, KVX3_FORMAT_1080i_5000},   // 36
};

// Whether a mode's output accepts the PsF twin of an interlaced 1080 output.
bool OutputAcceptsTwin(KVX3ConversionMode mode)
{
    // Applies to rows of the main table; the extra rows with interlaced 1080 output are compared
    // exactly in GetConversionMode.
    switch (mode)
    {
    case KVX3_525_5994to1080i_5994:
    case KVX3_625_2500to1080i_2500:
    case KVX3_720p_5000to1080i_2500:
    case KVX3_720p_5994to1080i_5994:
    case KVX3_720p_6000to1080i_3000: return true;
    default: return false;
    }
}

} // namespace

// Gives the unknown format for the unused modes 13 to 16 and from 31 up. Modes 31 to 36 can thus
// come out of GetConversionMode but cannot be turned back into formats here.
KVX3VideoFormat GetInputForConversionMode(KVX3ConversionMode mode)
{
    return mode < kTabledModes ? kConversionRows[mode].in : KVX3_FORMAT_UNKNOWN;
}

KVX3VideoFormat GetOutputForConversionMode(KVX3ConversionMode mode)
{
    return mode < kTabledModes ? kConversionRows[mode].out : KVX3_FORMAT_UNKNOWN;
}

// Searches the main table first and then the extra rows. KVX3_NUM_CONVERSIONMODES is the answer
// for a pair without a mode, so callers must test for it before using the result.
KVX3ConversionMode GetConversionMode(KVX3VideoFormat inFormat, KVX3VideoFormat outFormat)
{
    // Required because the unused rows hold a pair of unknown formats; without this test such a
    // pair would match row 13 and return it as a mode.
    if (inFormat == KVX3_FORMAT_UNKNOWN || outFormat == KVX3_FORMAT_UNKNOWN)
        return KVX3_NUM_CONVERSIONMODES;
    // The interlaced 1080 inputs accept their PsF twins alike.
    const KVX3VideoFormat in = InterlacedTwin(inFormat);
    for (uint32_t m = 0; m < kTabledModes; ++m)
    {
        const ConversionRow& r = kConversionRows[m];
        if (r.in != in)
            continue;
        // The twin applies to the output for the listed modes only, so an interlaced input with a
        // PsF output still finds its own row, such as 1080i_5000 to 1080psf_2500_2.
        const bool twinOut = OutputAcceptsTwin(KVX3ConversionMode(m)) &&
                             InterlacedTwin(outFormat) == r.out;
        if (r.out == outFormat || twinOut)
            return KVX3ConversionMode(m);
    }
    // The position gives the mode: row 3 is 31 + 3 = 34. Formats are compared as the caller passed
    // them, without twins. Row 2 keeps the numbering aligned and can never match, since unknown
    // formats were turned away above.
    for (uint32_t i = 0; i < sizeof(kExtraModeRows) / sizeof(kExtraModeRows[0]); ++i)
        if (kExtraModeRows[i].in == inFormat && kExtraModeRows[i].out == outFormat)
            return KVX3ConversionMode(kTabledModes + i);
    return KVX3_NUM_CONVERSIONMODES;
}
