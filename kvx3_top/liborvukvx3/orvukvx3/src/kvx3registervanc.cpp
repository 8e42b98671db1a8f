// VANC modes: the tall and taller frame geometries that carry vertical ancillary lines above
// the picture.
#include "kvx3card.h"

#include "kvx3devicefeatures.h"
#include "kvx3regfield.h"
#include "kvx3utils.h"
#include "orvudebug.h"

namespace {

// Geometries of one raster: without VANC, tall, taller (no taller variant: the tall one).
struct VancRow
{
    // Equal `tall` and `taller` values are the mark of a raster without a taller variant;
    // vancModeOf depends on it.
    KVX3FrameGeometry off, tall, taller;
};

// The extra height is the VANC space: 1112 lines are 1080 of picture plus 32, and 1114 are 1080
// plus 34.
constexpr VancRow kVanc1920 = {KVX3_FG_1920x1080, KVX3_FG_1920x1112, KVX3_FG_1920x1114};
constexpr VancRow kVanc2048 = {KVX3_FG_2048x1080, KVX3_FG_2048x1112, KVX3_FG_2048x1114};
constexpr VancRow kVanc720 = {KVX3_FG_1280x720, KVX3_FG_1280x740, KVX3_FG_1280x740};
constexpr VancRow kVanc525 = {KVX3_FG_720x486, KVX3_FG_720x508, KVX3_FG_720x514};
constexpr VancRow kVanc625 = {KVX3_FG_720x576, KVX3_FG_720x598, KVX3_FG_720x612};
constexpr VancRow kVanc2K = {KVX3_FG_2048x1556, KVX3_FG_2048x1588, KVX3_FG_2048x1588};

bool vancHas(const VancRow& row, KVX3FrameGeometry geometry)
{
    return geometry == row.off || geometry == row.tall || geometry == row.taller;
}

KVX3VANCMode vancModeOf(const VancRow& row, KVX3FrameGeometry geometry)
{
    // Where both variants are the same geometry the mode can't be told apart, so it reads as tall:
    // 1280x740 gives tall even if taller was requested.
    if (geometry == row.taller && row.taller != row.tall)
        return KVX3_VANCMODE_TALLER;
    if (geometry == row.tall)
        return KVX3_VANCMODE_TALL;
    // Also reached by a geometry that is not in the row at all.
    return KVX3_VANCMODE_OFF;
}

KVX3FrameGeometry vancPick(const VancRow& row, KVX3VANCMode mode)
{
    return mode == KVX3_VANCMODE_TALLER ? row.taller : (mode == KVX3_VANCMODE_TALL ? row.tall : row.off);
}

// The raster rows of a standard; null for standards without VANC geometries.
const VancRow* vancRowFor(KVX3Standard standard, KVX3FrameGeometry geometry)
{
    switch (standard)
    {
    case KVX3_STANDARD_1080:
    case KVX3_STANDARD_1080p:
        // These standards can run with either a 1920 or a 2048 wide raster, so the geometry picks
        // the row. A geometry in neither row gives null.
        return vancHas(kVanc1920, geometry) ? &kVanc1920 : (vancHas(kVanc2048, geometry) ? &kVanc2048 : nullptr);
    case KVX3_STANDARD_2Kx1080p:
    case KVX3_STANDARD_2Kx1080i:
        // Here the standard alone settles the row; the geometry is not checked, and the same holds
        // for the cases below.
        return &kVanc2048;
    case KVX3_STANDARD_720:
        return &kVanc720;
    case KVX3_STANDARD_525:
        return &kVanc525;
    case KVX3_STANDARD_625:
        return &kVanc625;
    case KVX3_STANDARD_2K:
        return &kVanc2K;
    default:
        return nullptr;
    }
}

bool vancIsUltraHD(KVX3Standard standard)
{
    // Relies on the numeric order of the standards: values 8 to 15 must stay the Ultra HD group.
    return uint32_t(standard) >= 8 && uint32_t(standard) <= 15;
}

}  // namespace

bool CKVX3Card::GetVANCMode(KVX3VANCMode& mode, KVX3Channel channel)
{
    // With multi-format mode off, channel 1 governs the whole device, so the requested channel is
    // replaced before any test.
    if (!IsMultiFormatActive())
        channel = KVX3_CHANNEL1;
    if (IsMultiRasterWidgetChannel(channel))
    {
        // A multi-raster widget channel has no VANC; this is a successful answer, not an error,
        // and no register is read for it here.
        mode = KVX3_VANCMODE_OFF;
        return true;
    }
    mode = KVX3_VANCMODE_INVALID;
    if (IS_CHANNEL_INVALID(channel))
        return false;
    KVX3Standard standard = KVX3_STANDARD_INVALID;
    KVX3FrameGeometry geometry = KVX3_FG_INVALID;
    GetStandard(standard, channel);
    GetFrameGeometry(geometry, channel);
    // A standard value above 15 is refused, leaving `mode` at the invalid value set earlier.
    if (uint32_t(standard) > 15)
        return false;
    const VancRow* row = nullptr;
    if (standard == KVX3_STANDARD_1080 || standard == KVX3_STANDARD_1080p || standard == KVX3_STANDARD_2Kx1080p ||
        standard == KVX3_STANDARD_2Kx1080i)
        row = vancHas(kVanc2048, geometry) ? &kVanc2048 : &kVanc1920;
    else
        row = vancRowFor(standard, geometry);
    // Standards without a VANC row, such as the Ultra HD ones, read as off.
    mode = row ? vancModeOf(*row, geometry) : KVX3_VANCMODE_OFF;
    return true;
}

bool CKVX3Card::SetVANCMode(KVX3VANCMode mode, KVX3Channel channel)
{
    if (!IsMultiFormatActive())
        channel = KVX3_CHANNEL1;
    // Off is already the state of such a channel, so asking for it succeeds without a write; any
    // other mode fails.
    if (IsMultiRasterWidgetChannel(channel))
        return mode == KVX3_VANCMODE_OFF;
    // Accepts modes 0 to 2 only.
    if (IS_CHANNEL_INVALID(channel) || uint32_t(mode) > 2)
        return false;
    KVX3Standard standard = KVX3_STANDARD_INVALID;
    KVX3FrameGeometry geometry = KVX3_FG_INVALID;
    GetStandard(standard, channel);
    GetFrameGeometry(geometry, channel);
    const std::string standardName = KVX3StandardToString(standard, false);

    // Starts from the current geometry, so a branch that picks nothing writes the same geometry
    // back.
    KVX3FrameGeometry target = geometry;
    if (vancIsUltraHD(standard))
    {
        // A VANC request for an Ultra HD standard is not an error: it is reported as a warning and
        // the geometry is kept.
        if (mode != KVX3_VANCMODE_OFF)
            KVX3CardReport(*this, ORVU_DebugSeverity_Warning, "SetVANCMode",
                           "'tall' or 'taller' mode requested for '" + standardName +
                               "' -- using non-VANC geometry instead");
    }
    else if (standard == KVX3_STANDARD_1080 || standard == KVX3_STANDARD_1080p)
    {
        // With a geometry in neither 1080 row the target stays as it is; the other standards
        // without a row fail in the last branch instead.
        if (const VancRow* row = vancRowFor(standard, geometry))
            target = vancPick(*row, mode);
    }
    else if (const VancRow* row = vancRowFor(standard, geometry))
    {
        // For 720 a taller request picks 1280x740, the same as tall. The warnings below cover the
        // two rows whose tall and taller entries are equal.
        target = vancPick(*row, mode);
        if (mode == KVX3_VANCMODE_TALLER && standard == KVX3_STANDARD_720)
            KVX3CardReport(*this, ORVU_DebugSeverity_Warning, "SetVANCMode",
                           "'taller' mode requested for 720p -- using 'tall' geometry instead");
        else if (mode == KVX3_VANCMODE_TALLER && standard == KVX3_STANDARD_2K)
            KVX3CardReport(*this, ORVU_DebugSeverity_Warning, "SetVANCMode",
                           "'taller' mode requested for 2K standard '" + standardName + "' -- using 'tall' instead");
    }
    else
    {
        return false;
    }
    SetFrameGeometry(target, false, channel);
    KVX3CardReport(*this, ORVU_DebugSeverity_Info, "SetVANCMode",
                   "'" + GetDisplayName() + "' Ch" + std::to_string(uint32_t(channel) + 1) + ": set to " +
                       KVX3VANCModeToString(mode, false) + " for " + standardName + " and " +
                       KVX3FrameGeometryToString(target, false));
    // Limiting follows the mode: legal SDI without VANC, no limiting with it. Devices that need
    // routing setup are left alone.
    if (!KVX3DeviceNeedsRoutingSetup(GetDeviceID()))
        SetVideoLimiting(mode == KVX3_VANCMODE_OFF ? KVX3_VIDEOLIMITING_LEGALSDI : KVX3_VIDEOLIMITING_OFF);
    return true;
}

bool CKVX3Card::SetVANCMode(KVX3VANCMode mode, KVX3Standard, KVX3FrameGeometry, KVX3Channel channel)
{
    // The standard and geometry arguments are ignored; the three-step work is done with what the
    // card itself reports for the channel.
    return SetVANCMode(mode, channel);
}

bool CKVX3Card::SetVANCMode(const KVX3ChannelSet& channels, KVX3VANCMode mode)
{
    // While multi-format mode is off, each channel in the set resolves to channel 1, so the same
    // setting is applied repeatedly.
    return KVX3ForEachInSet(channels, [&](KVX3Channel ch) { return SetVANCMode(mode, ch); });
}

bool CKVX3Card::SetEnableVANCData(bool vancEnable, bool wideVanc, KVX3Channel channel)
{
    if (!IsMultiFormatActive())
        channel = KVX3_CHANNEL1;
    // `wideVanc` matters only when `vancEnable` is true; wide without enable quietly means off.
    const KVX3VANCMode mode =
        vancEnable ? (wideVanc ? KVX3_VANCMODE_TALLER : KVX3_VANCMODE_TALL) : KVX3_VANCMODE_OFF;
    return SetVANCMode(mode, channel);
}

bool CKVX3Card::SetEnableVANCData(bool vancEnable, bool wideVanc, KVX3Standard, KVX3FrameGeometry,
                                  KVX3Channel channel)
{
    // Stricter than the overload without standard and geometry: wide without enable is a
    // contradiction here and changes nothing. The unnamed arguments are ignored.
    if (wideVanc && !vancEnable)
        return false;
    const KVX3VANCMode mode =
        vancEnable ? (wideVanc ? KVX3_VANCMODE_TALLER : KVX3_VANCMODE_TALL) : KVX3_VANCMODE_OFF;
    return SetVANCMode(mode, channel);
}

bool CKVX3Card::SetEnableVANCData(const KVX3ChannelSet& channels, bool vancEnable, bool tallerVanc)
{
    // Goes through the single-channel overload, so taller without enable turns VANC off rather
    // than failing.
    return KVX3ForEachInSet(channels, [&](KVX3Channel ch) { return SetEnableVANCData(vancEnable, tallerVanc, ch); });
}
