// Video format programming: a format becomes the standard, geometry, rate, SMPTE 372 and quad
// fields of a channel's format register (and the driver's format and progressive-picture
// virtual registers); those fields read back become a format again.
#include "kvx3card.h"

#include "kvx3devicefeatures.h"
#include "kvx3failedaccess.h"
#include "kvx3regfield.h"
#include "kvx3supporteditems.h"
#include "kvx3utils.h"

namespace {

// The standard sits in bits 7 to 9 of a format register, the geometry in bits 3 to 6, and the rate
// is split: its three low bits in bits 0 to 2 and its fourth in bit 22. Rate code 9 is thus stored
// as low part 1 and high part 1.
constexpr uint32_t kFmtStandardMask = 0x380, kFmtStandardShift = 7;
constexpr uint32_t kFmtGeometryMask = 0x78, kFmtGeometryShift = 3;
constexpr uint32_t kFmtRateLowMask = 0x7;
constexpr uint32_t kFmtRateHighMask = 0x400000, kFmtRateHighShift = 22;
// For multi-raster widget channels this register replaces the format register: bits 0 to 3 hold
// the standard and bits 4 to 6 the rate.
constexpr uint32_t kFmtMultiRasterControl = 5956;
constexpr uint32_t kFmtGlobalControl2 = 267;

// SMPTE 372 (level B) flag per channel in multi-format mode; channel 1's is register 0 bit 15.
constexpr KVX3ChannelRegTable kFmtSmpte372Regs = {0, 0, 267, 267, 267, 267, 267, 267, 0};
// Entries go in pairs (0 and 1, 2 and 3, and so on) that name the same bit, so writing the flag of
// one channel of a pair changes it for the other as well. The last entry has an empty mask and
// stands for no channel.
constexpr KVX3ChannelRegTable kFmtSmpte372Masks = {0x8000, 0x8000, 0x2000, 0x2000, 0x4000, 0x4000, 0x8000, 0x8000, 0};
constexpr KVX3ChannelRegTable kFmtSmpte372Shifts = {15, 15, 13, 13, 14, 14, 15, 15, 0};

KVX3RegField fmtField(uint32_t reg, uint32_t mask, uint32_t shift)
{
    return KVX3RegField{reg, mask, shift};
}

// Outside multi-format mode the channel is ignored and the one flag in register 0 is used. The
// tables are indexed without a check, so callers must have validated the channel first.
KVX3RegField fmtSmpte372Field(KVX3Channel channel, bool multiFormat)
{
    if (!multiFormat)
        return fmtField(0, 0x8000, 15);
    return fmtField(kFmtSmpte372Regs[channel], kFmtSmpte372Masks[channel], kFmtSmpte372Shifts[channel]);
}

// The geometry's format register: the channel's own in multi-format mode (where a bad
// channel is refused), else channel 1's, which the channel then becomes.
bool fmtGeometryRegister(CKVX3Card& card, KVX3Channel& channel, uint32_t& reg)
{
    // The channel is changed through the reference so that the quad-frame reads the callers make
    // afterwards look at the same channel as the register chosen here.
    if (!card.IsMultiFormatActive())
    {
        channel = KVX3_CHANNEL1;
        reg = 0;
        return true;
    }
    if (card.IS_CHANNEL_INVALID(channel))
        return false;
    reg = kKVX3ChannelFormatRegs[channel];
    return true;
}

// Both ends belong to the range.
bool fmtInRange(uint32_t format, uint32_t first, uint32_t last)
{
    return format >= first && format <= last;
}

// Formats by rate for the UHD/4K/8K rows of the detection table (0: no such format).
struct FmtRateRow
{
    KVX3FrameRate rate;
    // The "Squares" columns hold the four-picture forms and the "Psf" columns answer the
    // interlaced standards 3840i and 4096i. The initializers below are positional, so a new column
    // has to be added to every row in the same place.
    KVX3VideoFormat uhd, uhdSquares, dci, dciSquares, uhdPsf, uhdPsfSquares, dciPsf, dciPsfSquares, uhd2,
        dci2;
};

#define FMT(x) KVX3_FORMAT_##x
// A rate without a row, such as 120, gives no UHD, 4K or 8K format at all; a rate with a row can
// still lack single columns, as 48 does for UHD.
constexpr FmtRateRow kFmtRateRows[] = {
    {KVX3_FRAMERATE_6000, FMT(3840x2160p_6000), FMT(4x1920x1080p_6000), FMT(4096x2160p_6000), FMT(4x2048x1080p_6000),
     FMT(UNKNOWN), FMT(UNKNOWN), FMT(UNKNOWN), FMT(UNKNOWN), FMT(4x3840x2160p_6000), FMT(4x4096x2160p_6000)},
    {KVX3_FRAMERATE_5994, FMT(3840x2160p_5994), FMT(4x1920x1080p_5994), FMT(4096x2160p_5994), FMT(4x2048x1080p_5994),
     FMT(UNKNOWN), FMT(UNKNOWN), FMT(UNKNOWN), FMT(UNKNOWN), FMT(4x3840x2160p_5994), FMT(4x4096x2160p_5994)},
    {KVX3_FRAMERATE_5000, FMT(3840x2160p_5000), FMT(4x1920x1080p_5000), FMT(4096x2160p_5000), FMT(4x2048x1080p_5000),
     FMT(UNKNOWN), FMT(UNKNOWN), FMT(UNKNOWN), FMT(UNKNOWN), FMT(4x3840x2160p_5000), FMT(4x4096x2160p_5000)},
    {KVX3_FRAMERATE_4800, FMT(UNKNOWN), FMT(UNKNOWN), FMT(4096x2160p_4800), FMT(4x2048x1080p_4800),
     FMT(UNKNOWN), FMT(UNKNOWN), FMT(UNKNOWN), FMT(UNKNOWN), FMT(UNKNOWN), FMT(4x4096x2160p_4800)},
    {KVX3_FRAMERATE_4795, FMT(UNKNOWN), FMT(UNKNOWN), FMT(4096x2160p_4795), FMT(4x2048x1080p_4795),
     FMT(UNKNOWN), FMT(UNKNOWN), FMT(UNKNOWN), FMT(UNKNOWN), FMT(UNKNOWN), FMT(4x4096x2160p_4795)},
    {KVX3_FRAMERATE_3000, FMT(3840x2160p_3000), FMT(4x1920x1080p_3000), FMT(4096x2160p_3000), FMT(4x2048x1080p_3000),
     FMT(3840x2160psf_3000), FMT(4x1920x1080psf_3000), FMT(4096x2160psf_3000), FMT(4x2048x1080psf_3000),
     FMT(4x3840x2160p_3000), FMT(4x4096x2160p_3000)},
    {KVX3_FRAMERATE_2997, FMT(3840x2160p_2997), FMT(4x1920x1080p_2997), FMT(4096x2160p_2997), FMT(4x2048x1080p_2997),
     FMT(3840x2160psf_2997), FMT(4x1920x1080psf_2997), FMT(4096x2160psf_2997), FMT(4x2048x1080psf_2997),
     FMT(4x3840x2160p_2997), FMT(4x4096x2160p_2997)},
    {KVX3_FRAMERATE_2500, FMT(3840x2160p_2500), FMT(4x1920x1080p_2500), FMT(4096x2160p_2500), FMT(4x2048x1080p_2500),
     FMT(3840x2160psf_2500), FMT(4x1920x1080psf_2500), FMT(4096x2160psf_2500), FMT(4x2048x1080psf_2500),
     FMT(4x3840x2160p_2500), FMT(4x4096x2160p_2500)},
    {KVX3_FRAMERATE_2400, FMT(3840x2160p_2400), FMT(4x1920x1080p_2400), FMT(4096x2160p_2400), FMT(4x2048x1080p_2400),
     FMT(3840x2160psf_2400), FMT(4x1920x1080psf_2400), FMT(4096x2160psf_2400), FMT(4x2048x1080psf_2400),
     FMT(4x3840x2160p_2400), FMT(4x4096x2160p_2400)},
    {KVX3_FRAMERATE_2398, FMT(3840x2160p_2398), FMT(4x1920x1080p_2398), FMT(4096x2160p_2398), FMT(4x2048x1080p_2398),
     FMT(3840x2160psf_2398), FMT(4x1920x1080psf_2398), FMT(4096x2160psf_2398), FMT(4x2048x1080psf_2398),
     FMT(4x3840x2160p_2398), FMT(4x4096x2160p_2398)},
};

// 1080p / 2Kx1080p rows: {rate, 1920 wide, 2048 wide}.
struct FmtHdRow
{
    KVX3FrameRate rate;
    KVX3VideoFormat hd, twoK;
};
// At 48, 47.95, 120 and 119.88 both columns hold the same 2048-wide format, so the width passed in
// makes no difference at those rates.
constexpr FmtHdRow kFmtProgressiveRows[] = {
    {KVX3_FRAMERATE_6000, FMT(1080p_6000_A), FMT(1080p_2K_6000_A)},
    {KVX3_FRAMERATE_5994, FMT(1080p_5994_A), FMT(1080p_2K_5994_A)},
    {KVX3_FRAMERATE_5000, FMT(1080p_5000_A), FMT(1080p_2K_5000_A)},
    {KVX3_FRAMERATE_3000, FMT(1080p_3000), FMT(1080p_2K_3000)},
    {KVX3_FRAMERATE_2997, FMT(1080p_2997), FMT(1080p_2K_2997)},
    {KVX3_FRAMERATE_2500, FMT(1080p_2500), FMT(1080p_2K_2500)},
    {KVX3_FRAMERATE_2400, FMT(1080p_2400), FMT(1080p_2K_2400)},
    {KVX3_FRAMERATE_2398, FMT(1080p_2398), FMT(1080p_2K_2398)},
    {KVX3_FRAMERATE_4800, FMT(1080p_2K_4800_A), FMT(1080p_2K_4800_A)},
    {KVX3_FRAMERATE_4795, FMT(1080p_2K_4795_A), FMT(1080p_2K_4795_A)},
    {KVX3_FRAMERATE_12000, FMT(4x2048x1080p_12000), FMT(4x2048x1080p_12000)},
    {KVX3_FRAMERATE_11988, FMT(4x2048x1080p_11988), FMT(4x2048x1080p_11988)},
};
// Only the first column of this table and of the 2K table below is read; the second is filler so
// that all three can share one row type and one search.
constexpr FmtHdRow kFmt720Rows[] = {
    {KVX3_FRAMERATE_6000, FMT(720p_6000), FMT(UNKNOWN)},
    {KVX3_FRAMERATE_5994, FMT(720p_5994), FMT(UNKNOWN)},
    {KVX3_FRAMERATE_5000, FMT(720p_5000), FMT(UNKNOWN)},
    {KVX3_FRAMERATE_2398, FMT(720p_2398), FMT(UNKNOWN)},
};
constexpr FmtHdRow kFmt2KRows[] = {
    {KVX3_FRAMERATE_2500, FMT(2K_2500), FMT(UNKNOWN)},
    {KVX3_FRAMERATE_2400, FMT(2K_2400), FMT(UNKNOWN)},
    {KVX3_FRAMERATE_2398, FMT(2K_2398), FMT(UNKNOWN)},
    {KVX3_FRAMERATE_1500, FMT(2K_1500), FMT(UNKNOWN)},
    {KVX3_FRAMERATE_1498, FMT(2K_1498), FMT(UNKNOWN)},
};

// Taking the array by reference lets the compiler deduce its length, so rows can be added without
// touching a count. The result points into the constant table and is null for a rate that is not
// listed.
template <size_t N>
const FmtHdRow* fmtFindHd(const FmtHdRow (&rows)[N], KVX3FrameRate rate)
{
    for (const FmtHdRow& row : rows)
        if (row.rate == rate)
            return &row;
    return nullptr;
}

const FmtRateRow* fmtFindRate(KVX3FrameRate rate)
{
    for (const FmtRateRow& row : kFmtRateRows)
        if (row.rate == rate)
            return &row;
    return nullptr;
}

// The rate counts whole frames, so 30 stands for 60 fields. With rate 30, pp and is3G give
// 1080p_6000_B, pp alone gives 1080psf_3000_2, and neither gives 1080i_6000.
KVX3VideoFormat fmtInterlaced1080(KVX3FrameRate rate, bool is3G, bool twoK, bool pp)
{
    switch (rate)
    {
    case KVX3_FRAMERATE_3000:
        return pp ? (is3G ? FMT(1080p_6000_B) : FMT(1080psf_3000_2)) : FMT(1080i_6000);
    case KVX3_FRAMERATE_2997:
        return pp ? (is3G ? FMT(1080p_5994_B) : FMT(1080psf_2997_2)) : FMT(1080i_5994);
    case KVX3_FRAMERATE_2500:
        // At 25 the 2K width is decided first, so neither is3G nor pp affects that answer.
        if (twoK)
            return FMT(1080psf_2K_2500);
        return pp ? (is3G ? FMT(1080p_5000_B) : FMT(1080psf_2500_2)) : FMT(1080i_5000);
    // At 24 and 23.98 there is no true interlaced format to tell apart, so pp is not consulted:
    // the answer is PsF, or with is3G the level B format, which is listed for 2K width only.
    case KVX3_FRAMERATE_2400:
        if (is3G)
            return twoK ? FMT(1080p_2K_4800_B) : FMT(UNKNOWN);
        return twoK ? FMT(1080psf_2K_2400) : FMT(1080psf_2400);
    case KVX3_FRAMERATE_2398:
        if (is3G)
            return twoK ? FMT(1080p_2K_4795_B) : FMT(UNKNOWN);
        return twoK ? FMT(1080psf_2K_2398) : FMT(1080psf_2398);
    default:
        return FMT(UNKNOWN);
    }
}

// Any standard other than 525 is handled as 625, so the caller must pass only these two.
KVX3VideoFormat fmtStandardDefinition(KVX3FrameRate rate, KVX3Standard standard, bool pp)
{
    if (standard == KVX3_STANDARD_525)
    {
        if (rate == KVX3_FRAMERATE_2997)
            return pp ? FMT(525psf_2997) : FMT(525_5994);
        if (rate == KVX3_FRAMERATE_2400)
            return FMT(525_2400);
        if (rate == KVX3_FRAMERATE_2398)
            return FMT(525_2398);
        return FMT(UNKNOWN);
    }
    if (rate == KVX3_FRAMERATE_2500)
        return pp ? FMT(625psf_2500) : FMT(625_5000);
    return FMT(UNKNOWN);
}
#undef FMT

}  // namespace

// A device without the capability, a failed register read and a mode that is switched off all give
// false, so callers then fall back to channel 1 and register 0.
bool CKVX3Card::IsMultiFormatActive()
{
    if (!KVX3DeviceCanDoMultiFormat(_boardID))
        return false;
    bool on = false;
    return GetMultiFormatMode(on) && on;
}

bool CKVX3Card::SetMultiFormatMode(bool enable)
{
    if (!KVX3DeviceCanDoMultiFormat(_boardID))
        return false;
    return KVX3WriteField(*this, {kFmtGlobalControl2, 0x10000, 16}, enable ? 1 : 0);
}

// The out-value is written only on success; on any failure the caller's variable keeps what it
// held, which is why callers initialise it.
bool CKVX3Card::GetMultiFormatMode(bool& enabled)
{
    if (!KVX3DeviceCanDoMultiFormat(_boardID))
        return false;
    uint32_t value = 0;
    if (!KVX3ReadField(*this, {kFmtGlobalControl2, 0x10000, 16}, value))
        return false;
    enabled = value != 0;
    return true;
}

// Programs the format in steps: standard, geometry, rate, level B flag, driver copy of the format,
// quad enables, progressive flag, then output timing. Outside multi-format mode any channel is
// replaced by channel 1. The unnamed bool has no effect.
bool CKVX3Card::SetVideoFormat(KVX3VideoFormat format, bool keepTiming, bool, KVX3Channel channel)
{
    // Opened ahead of the first register access, because the steps below drop their own return
    // values and the final result rests on what this scope has recorded.
    KVX3FailedAccessScope failures;
    const bool multiFormat = IsMultiFormatActive();
    if (!multiFormat)
        channel = KVX3_CHANNEL1;
    if (!KVX3ChannelIsValid(channel))
        return false;

    // The offsets are read before anything is written because they are put back after the format
    // change. An offset that cannot be read is restored as 0.
    int hOffset = 0, vOffset = 0;
    if (keepTiming)
    {
        if (!GetVideoHOffset(hOffset, 0))
            hOffset = 0;
        if (!GetVideoVOffset(vOffset, 0))
            vOffset = 0;
    }
    // Every format the device cannot do is refused before anything is written.
    if (!KVX3DeviceCanDoVideoFormat(GetDeviceID(), format))
        return false;

    // A PsF picture travels as an interlaced signal, so a progressive standard is swapped for its
    // interlaced partner. For example 3840x2160p becomes 3840i, which SetStandard reduces to 1080;
    // read back with the quad enable set, it can then be told apart from true progressive.
    KVX3Standard standard = GetKVX3StandardFromVideoFormat(format);
    if (IsPSF(format))
    {
        if (standard == KVX3_STANDARD_2Kx1080p)
            standard = KVX3_STANDARD_2Kx1080i;
        else if (standard == KVX3_STANDARD_3840x2160p)
            standard = KVX3_STANDARD_3840i;
        else if (standard == KVX3_STANDARD_4096x2160p)
            standard = KVX3_STANDARD_4096i;
    }
    const KVX3FrameRate rate = GetKVX3FrameRateFromVideoFormat(format);
    const KVX3FrameGeometry geometry = GetKVX3FrameGeometryFromVideoFormat(format);

    SetStandard(standard, channel);
    // This must run before the quad enables change below: it works out the old frame size from
    // GetFrameGeometry, which still needs the enables of the previous format.
    SetFrameGeometry(geometry, keepTiming, channel);
    SetFrameRate(rate, channel);
    SetSmpte372(IsVideoFormatB(format) ? 1 : 0, channel);
    // The register fields keep only base values, so the exact format number is also stored in the
    // channel's own virtual register, which CopyVideoFormat carries along.
    WriteRegister(kKVX3VRegVideoFormatCh1 + uint32_t(channel), uint32_t(format));

    // Formats in these number ranges need the quad enable, and those in the next branch the
    // quad-quad enable. A new format number outside all four ranges falls into the last branch,
    // which turns both off.
    if (fmtInRange(format, 80, 109) || fmtInRange(format, 200, 307))
    {
        // Quad-quad goes off first, since the getters enlarge the standard and geometry a second
        // time while it is set. Squares mode is then kept if it was already on; otherwise plain
        // quad-frame mode is enabled.
        SetQuadQuadFrameEnable(false, channel);
        bool squares = false;
        Get4kSquaresEnable(squares, channel);
        if (squares)
            Set4kSquaresEnable(true, channel);
        else
            SetQuadFrameEnable(true, channel);
    }
    else if (fmtInRange(format, 350, 360) || fmtInRange(format, 400, 414))
    {
        bool squares = false;
        if (!GetQuadQuadSquaresEnable(squares, channel))
            squares = false;
        if (squares)
            SetQuadQuadSquaresEnable(true, channel);
        else
            SetQuadQuadFrameEnable(true, channel);
    }
    else
    {
        // Both enables are cleared so that a previous UHD or 8K format does not enlarge what the
        // getters report. In single-format mode the finished channel 1 settings are then copied to
        // all eight channels, which is why the copy comes after the field writes.
        SetQuadFrameEnable(false, channel);
        SetQuadQuadFrameEnable(false, channel);
        if (!multiFormat)
            CopyVideoFormat(channel, KVX3_CHANNEL1, KVX3_CHANNEL8);
    }

    // There is one such flag for the whole device and not one per channel, so the latest call
    // decides it even when other channels run other formats.
    SetProgressivePicture(IsProgressivePicture(format) ? 1 : 0);
    // With keepTiming the offsets saved at the start are written back; otherwise the channel gets
    // one fixed timing value, whatever the format.
    if (keepTiming)
    {
        SetVideoHOffset(hOffset, 0);
        SetVideoVOffset(vOffset, 0);
    }
    else
    {
        WriteOutputTimingControl(0x08001000, uint16_t(channel));
    }
    // Reached only in single-format mode on devices that could do multi-format. The mode just read
    // is set again, and a failed read leaves it alone.
    if (KVX3DeviceCanDoMultiFormat(GetDeviceID()) && !multiFormat)
    {
        KVX3RegisterWriteMode mode = KVX3_REGWRITE_SYNCTOFIELD;
        if (GetRegisterWriteMode(mode, KVX3_CHANNEL1))
            SetRegisterWriteMode(mode, KVX3_CHANNEL1);
    }
    // A step whose register access failed makes the whole change fail; a step that refused
    // for a missing capability does not.
    return !failures.anyFailed();
}

// Outside multi-format mode every channel of the set resolves to channel 1, so a larger set only
// repeats the same change.
bool CKVX3Card::SetVideoFormat(const KVX3ChannelSet& channels, KVX3VideoFormat format, bool keepTiming)
{
    return KVX3ForEachInSet(channels, [&](KVX3Channel ch) { return SetVideoFormat(format, keepTiming, false, ch); });
}

// Rebuilds the format from the separate fields and not from the stored format number, so it
// follows changes made through the single setters too.
bool CKVX3Card::GetVideoFormat(KVX3VideoFormat& format, KVX3Channel channel)
{
    if (!IsMultiFormatActive() && !IsMultiRasterWidgetChannel(channel))
        channel = KVX3_CHANNEL1;
    KVX3Standard standard = KVX3_STANDARD_INVALID;
    KVX3FrameGeometry geometry = KVX3_FG_INVALID;
    KVX3FrameRate rate = KVX3_FRAMERATE_UNKNOWN;
    uint32_t smpte372 = 0, progressivePicture = 0;
    // The results of these getters are not checked. Where one leaves its out-value alone, the
    // lookup at the end works with the starting value given above.
    GetStandard(standard, channel);
    GetFrameGeometry(geometry, channel);
    GetFrameRate(rate, channel);
    GetSmpte372(smpte372, channel);
    GetProgressivePicture(progressivePicture);

    // Squares only matters for the two geometries made of four HD pictures. On devices without 12G
    // routing such a geometry already means squares; an 8K geometry leaves the flag off.
    bool squares = false;
    if (geometry == KVX3_FG_4x1920x1080 || geometry == KVX3_FG_4x2048x1080)
    {
        squares = true;
        if (KVX3DeviceCanDo12gRouting(GetDeviceID()))
        {
            // 12G-routing devices carry UHD as TSI unless squares mode is on.
            bool on = false;
            squares = Get4kSquaresEnable(on, channel) && on;
        }
    }
    return KVX3DeviceGetVideoFormatFromState_Ex2(&format, rate, geometry, standard, smpte372,
                                                 progressivePicture != 0, squares);
}

bool CKVX3Card::GetSupportedVideoFormats(std::set<KVX3VideoFormat>& formats)
{
    return KVX3DeviceGetSupportedVideoFormats(GetDeviceID(), formats);
}

// Finds the format for a detected signal. HD, SD and film-scan standards are answered in the first
// switch from their own tables; the rest fall through to the table by rate. Standard 1080p at rate
// 30 with scan geometry 8 gives 1080p_2K_3000, and with any other geometry 1080p_3000.
KVX3VideoFormat CKVX3Card::GetKVX3VideoFormat(KVX3FrameRate rate, KVX3Standard standard, bool is3G,
                                              uint8_t inputScanGeometry, bool progressivePicture, bool squares)
{
    // Scan geometry 8 is the only value that selects the 2048-wide formats.
    const bool twoK = inputScanGeometry == 8;
    switch (standard)
    {
    case KVX3_STANDARD_1080:
    case KVX3_STANDARD_2Kx1080i:
        return fmtInterlaced1080(rate, is3G, twoK, progressivePicture);
    case KVX3_STANDARD_720:
        if (const FmtHdRow* row = fmtFindHd(kFmt720Rows, rate))
            return row->hd;
        return KVX3_FORMAT_UNKNOWN;
    case KVX3_STANDARD_525:
    case KVX3_STANDARD_625:
        return fmtStandardDefinition(rate, standard, progressivePicture);
    case KVX3_STANDARD_1080p:
    case KVX3_STANDARD_2Kx1080p:
        if (const FmtHdRow* row = fmtFindHd(kFmtProgressiveRows, rate))
            return twoK ? row->twoK : row->hd;
        return KVX3_FORMAT_UNKNOWN;
    case KVX3_STANDARD_2K:
        if (const FmtHdRow* row = fmtFindHd(kFmt2KRows, rate))
            return row->hd;
        return KVX3_FORMAT_UNKNOWN;
    default:
        break;
    }
    // The row is found by rate first, then the standard picks the column. Standard 3840i at rate
    // 24 without squares gives 3840x2160psf_2400, while at rate 50 the PsF column is empty and the
    // answer is UNKNOWN.
    const FmtRateRow* row = fmtFindRate(rate);
    if (!row)
        return KVX3_FORMAT_UNKNOWN;
    switch (standard)
    {
    case KVX3_STANDARD_3840x2160p:
        return squares ? row->uhdSquares : row->uhd;
    case KVX3_STANDARD_4096x2160p:
        return squares ? row->dciSquares : row->dci;
    case KVX3_STANDARD_3840i:
        return squares ? row->uhdPsfSquares : row->uhdPsf;
    case KVX3_STANDARD_4096i:
        return squares ? row->dciPsfSquares : row->dciPsf;
    case KVX3_STANDARD_7680:
        return row->uhd2;
    case KVX3_STANDARD_8192:
        return row->dci2;
    default:
        return KVX3_FORMAT_UNKNOWN;
    }
}

// Squares is passed as true, so whenever the scan geometry maps to a UHD or 4K standard the
// four-picture format is returned.
KVX3VideoFormat CKVX3Card::GetKVX3VideoFormat(KVX3FrameRate rate, uint8_t inputScanGeometry, bool progressive,
                                              bool is3G, bool progressivePicture)
{
    const KVX3Standard standard = GetKVX3StandardFromScanGeometry(inputScanGeometry, progressive);
    return GetKVX3VideoFormat(rate, standard, is3G, inputScanGeometry, progressivePicture, true);
}

KVX3VideoFormat CKVX3Card::GetAnalogInputVideoFormat()
{
    // Bit 0 of the status must be set before the other fields count. Bits 28 to 31 are the rate
    // code and bits 24 to 26 the standard: a status of 0x41000001 gives rate code 4 and standard
    // 1.
    uint32_t status = 0;
    if (!ReadRegister(81, status) || !(status & 1))
        return KVX3_FORMAT_UNKNOWN;
    return GetKVX3VideoFormat(KVX3FrameRate((status >> 28) & 0xF), KVX3Standard((status >> 24) & 0x7), false, 0,
                              false, true);
}

// Works on each channel's own registers whatever the current mode, hence the fixed true passed for
// the level B field. The range includes both ends; when first lies after last nothing is written
// and the call still succeeds.
bool CKVX3Card::CopyVideoFormat(KVX3Channel source, KVX3Channel first, KVX3Channel last)
{
    if (!KVX3ChannelIsValid(source) || (first <= last && !KVX3ChannelIsValid(last)))
        return false;
    const uint32_t sourceReg = kKVX3ChannelFormatRegs[source];
    const KVX3RegField standardOf{sourceReg, kFmtStandardMask, kFmtStandardShift};
    const KVX3RegField rateLowOf{sourceReg, kFmtRateLowMask, 0};
    const KVX3RegField rateHighOf{sourceReg, kFmtRateHighMask, kFmtRateHighShift};
    const KVX3RegField geometryOf{sourceReg, kFmtGeometryMask, kFmtGeometryShift};
    const KVX3RegField formatOf{kKVX3VRegVideoFormatCh1 + uint32_t(source), kKVX3WholeMask, 0};
    uint32_t standard = 0, rateLow = 0, rateHigh = 0, geometry = 0, s372 = 0, format = 0;
    // Every field is read before any is written, so a failed read leaves all targets untouched.
    // Putting "&& ok" after the call makes each read run even when an earlier one failed.
    bool ok = KVX3ReadField(*this, standardOf, standard);
    ok = KVX3ReadField(*this, rateLowOf, rateLow) && ok;
    ok = KVX3ReadField(*this, rateHighOf, rateHigh) && ok;
    ok = KVX3ReadField(*this, geometryOf, geometry) && ok;
    ok = KVX3ReadField(*this, fmtSmpte372Field(source, true), s372) && ok;
    ok = KVX3ReadField(*this, formatOf, format) && ok;
    if (!ok)
        return false;
    for (uint32_t ch = first; ch <= uint32_t(last); ++ch)
    {
        const uint32_t reg = kKVX3ChannelFormatRegs[ch];
        // Here too the remaining fields of a channel are still written after one fails, but the
        // loop then stops. Channels before the failing one keep their new settings; there is no
        // rollback.
        bool written = KVX3WriteField(*this, {reg, kFmtStandardMask, kFmtStandardShift}, standard);
        written = KVX3WriteField(*this, {reg, kFmtRateLowMask, 0}, rateLow) && written;
        written = KVX3WriteField(*this, {reg, kFmtRateHighMask, kFmtRateHighShift}, rateHigh) && written;
        written = KVX3WriteField(*this, fmtSmpte372Field(KVX3Channel(ch), true), s372) && written;
        written = KVX3WriteField(*this, {reg, kFmtGeometryMask, kFmtGeometryShift}, geometry) && written;
        written = KVX3WriteField(*this, {kKVX3VRegVideoFormatCh1 + ch, kKVX3WholeMask, 0}, format) && written;
        if (!written)
            return false;
    }
    return true;
}

bool CKVX3Card::SetStandard(KVX3Standard standard, KVX3Channel channel)
{
    if (!KVX3ChannelIsValid(channel) || uint32_t(standard) >= uint32_t(KVX3_STANDARD_INVALID))
        return false;
    // The widget register takes the standard as it is, without the reduction to a base standard
    // done for the other channels.
    if (IsMultiRasterWidgetChannel(channel))
        return KVX3WriteField(*this, {kFmtMultiRasterControl, 0xF, 0}, uint32_t(standard));
    const uint32_t reg = IsMultiFormatActive() ? kKVX3ChannelFormatRegs[channel] : 0;
    KVX3Standard base = standard;
    // The reduction runs in three steps that depend on this order: 8K to its quarter size, UHD or
    // 4K to HD, then 2K to HD. For example 4096x2160p becomes 2Kx1080p and then 1080p. The lost
    // size is carried by the geometry and the quad enables.
    if (base == KVX3_STANDARD_7680 || base == KVX3_STANDARD_8192)
        base = GetQuarterSizedStandard(base);
    switch (base)
    {
    case KVX3_STANDARD_3840i: base = KVX3_STANDARD_1080; break;
    case KVX3_STANDARD_4096i: base = KVX3_STANDARD_2Kx1080i; break;
    case KVX3_STANDARD_3840x2160p:
    case KVX3_STANDARD_3840HFR: base = KVX3_STANDARD_1080p; break;
    case KVX3_STANDARD_4096x2160p:
    case KVX3_STANDARD_4096HFR: base = KVX3_STANDARD_2Kx1080p; break;
    default: break;
    }
    if (base == KVX3_STANDARD_2Kx1080p)
        base = KVX3_STANDARD_1080p;
    else if (base == KVX3_STANDARD_2Kx1080i)
        base = KVX3_STANDARD_1080;
    return KVX3WriteField(*this, {reg, kFmtStandardMask, kFmtStandardShift}, uint32_t(base));
}

// Reverses the reduction of SetStandard: each quad enable that is set enlarges the base standard
// once, so quad and quad-quad together enlarge it twice. If an enable cannot be read the call
// fails, but the out-value may already hold the base standard.
bool CKVX3Card::GetStandard(KVX3Standard& standard, KVX3Channel channel)
{
    if (!KVX3ChannelIsValid(channel))
        return false;
    if (IsMultiRasterWidgetChannel(channel))
        return KVX3ReadFieldAs(*this, {kFmtMultiRasterControl, 0xF, 0}, standard);
    const uint32_t reg = IsMultiFormatActive() ? kKVX3ChannelFormatRegs[channel] : 0;
    if (!KVX3ReadFieldAs(*this, {reg, kFmtStandardMask, kFmtStandardShift}, standard))
        return false;
    if (!KVX3DeviceCanDo4KVideo(_boardID))
        return true;
    bool quad = false;
    if (!GetQuadFrameEnable(quad, channel))
        return false;
    if (quad)
        standard = Get4xSizedStandard(standard, false);
    if (!KVX3DeviceCanDo8KVideo(_boardID))
        return true;
    bool quadQuad = false;
    // Quad-quad is read from channel 1 whatever channel was asked for, here and in
    // GetFrameGeometry.
    if (!GetQuadQuadFrameEnable(quadQuad, KVX3_CHANNEL1))
        return false;
    if (quadQuad)
        standard = Get4xSizedStandard(standard, false);
    return true;
}

bool CKVX3Card::GetFrameGeometry(KVX3FrameGeometry& geometry, KVX3Channel channel)
{
    geometry = KVX3_FG_INVALID;
    // The widget has no geometry field, so a fixed geometry is reported for it, and
    // SetFrameGeometry refuses such a channel.
    if (IsMultiRasterWidgetChannel(channel))
    {
        geometry = KVX3_FG_4x1920x1080;
        return true;
    }
    uint32_t reg = 0;
    if (!fmtGeometryRegister(*this, channel, reg))
        return false;
    if (!KVX3ReadFieldAs(*this, {reg, kFmtGeometryMask, kFmtGeometryShift}, geometry))
        return false;
    // Devices that can only do the 425 mux also use the quad enable for geometry, so they must not
    // stop here, although GetStandard does stop for them.
    if (!KVX3DeviceCanDo4KVideo(_boardID) && !KVX3DeviceCanDo425Mux(_boardID))
        return true;
    bool quad = false;
    if (!GetQuadFrameEnable(quad, channel))
        return false;
    if (quad)
        geometry = Get4xSizedGeometry(geometry);
    if (!KVX3DeviceCanDo8KVideo(_boardID))
        return true;
    bool quadQuad = false;
    if (!GetQuadQuadFrameEnable(quadQuad, KVX3_CHANNEL1))
        return false;
    if (quadQuad)
        geometry = Get4xSizedGeometry(geometry);
    return true;
}

bool CKVX3Card::SetFrameGeometry(KVX3FrameGeometry geometry, bool, KVX3Channel channel)
{
    if (IsMultiRasterWidgetChannel(channel) || uint32_t(geometry) >= uint32_t(KVX3_FG_INVALID))
        return false;
    uint32_t reg = 0;
    if (!fmtGeometryRegister(*this, channel, reg))
        return false;
    // Both values are needed for the old frame size and must be read before the write. If either
    // read fails, nothing has been changed.
    KVX3FrameGeometry current = KVX3_FG_INVALID;
    KVX3FrameBufferFormat largest = KVX3_FBF_INVALID;
    if (!GetFrameGeometry(current, channel) || !GetLargestFrameBufferFormatInUse(largest))
        return false;

    // The order of the two reductions matters: 4x3840x2160 first becomes 4x1920x1080 and only then
    // 1920x1080. Devices without 4K skip both, so a large geometry stays as it is and is refused
    // below if its code exceeds the four-bit field.
    KVX3FrameGeometry value = geometry;
    if (KVX3DeviceCanDo4KVideo(_boardID))
    {
        if (value == KVX3_FG_4x3840x2160)
            value = KVX3_FG_4x1920x1080;
        else if (value == KVX3_FG_4x4096x2160)
            value = KVX3_FG_4x2048x1080;
        if (value == KVX3_FG_4x1920x1080)
            value = KVX3_FG_1920x1080;
        else if (value == KVX3_FG_4x2048x1080)
            value = KVX3_FG_2048x1080;
    }
    // The hardware field holds base geometries only.
    if (uint32_t(value) > 15)
        return false;
    // The sizes are computed from the full geometries, not from the reduced value stored in the
    // register, since the frame buffer has to hold the whole picture.
    const uint32_t oldSize = KVX3DeviceGetFrameBufferSize(_boardID, current, largest);
    const uint32_t newSize = KVX3DeviceGetFrameBufferSize(_boardID, geometry, largest);
    if (!KVX3WriteField(*this, {reg, kFmtGeometryMask, kFmtGeometryShift}, uint32_t(value)))
        return false;
    // Refresh the cached frame size only now that the geometry really changed.
    if (!GetFBSizeAndCountFromHW(&_frameBufferSize, &_numFrameBuffers) &&
        KVX3DeviceCanChangeFrameBufferSize(_boardID) && oldSize != newSize)
    {
        // Computed values are the fallback for when the hardware does not report size and count.
        // They are replaced only if the device can change its frame size and the size really
        // differs.
        _frameBufferSize = newSize;
        _numFrameBuffers = KVX3DeviceGetNumberFrameBuffers(_boardID, geometry, largest);
    }
    return true;
}

bool CKVX3Card::SetFrameRate(KVX3FrameRate rate, KVX3Channel channel)
{
    // The field is three low bits and one high bit: codes from 16 up do not fit.
    if (!KVX3ChannelIsValid(channel) || IsMultiRasterWidgetChannel(channel) || uint32_t(rate) > 15)
        return false;
    // The code is written in two parts: code 9 puts 1 in the low bits and 1 in bit 22. If the
    // second write fails, the low bits have already changed.
    const uint32_t reg = IsMultiFormatActive() ? kKVX3ChannelFormatRegs[channel] : 0;
    if (!KVX3WriteField(*this, {reg, kFmtRateLowMask, 0}, uint32_t(rate) & 7))
        return false;
    return KVX3WriteField(*this, {reg, kFmtRateHighMask, kFmtRateHighShift}, (uint32_t(rate) >> 3) & 1);
}

bool CKVX3Card::GetFrameRate(KVX3FrameRate& rate, KVX3Channel channel)
{
    rate = KVX3_FRAMERATE_UNKNOWN;
    if (!KVX3ChannelIsValid(channel))
        return false;
    // The widget's rate field is only three bits wide, so codes above 7 cannot come from here.
    if (IsMultiRasterWidgetChannel(channel))
        return KVX3ReadFieldAs(*this, {kFmtMultiRasterControl, 0x70, 4}, rate);
    const uint32_t reg = IsMultiFormatActive() ? kKVX3ChannelFormatRegs[channel] : 0;
    uint32_t low = 0, high = 0;
    if (!KVX3ReadField(*this, {reg, kFmtRateLowMask, 0}, low) ||
        !KVX3ReadField(*this, {reg, kFmtRateHighMask, kFmtRateHighShift}, high))
        return false;
    // Joins the two parts again: high 1 and low 1 give (1 << 3) | 1, which is code 9.
    rate = KVX3FrameRate((high << 3) | low);
    return true;
}

bool CKVX3Card::SetSmpte372(uint32_t value, KVX3Channel channel)
{
    if (!KVX3ChannelIsValid(channel))
        return false;
    // A widget channel has no level B flag. Clearing it therefore counts as done, setting it is
    // refused, and GetSmpte372 reports 0.
    if (IsMultiRasterWidgetChannel(channel))
        return value == 0;
    return KVX3WriteField(*this, fmtSmpte372Field(channel, IsMultiFormatActive()), value);
}

bool CKVX3Card::GetSmpte372(uint32_t& value, KVX3Channel channel)
{
    if (!KVX3ChannelIsValid(channel))
        return false;
    if (IsMultiRasterWidgetChannel(channel))
    {
        value = 0;
        return true;
    }
    return KVX3ReadField(*this, fmtSmpte372Field(channel, IsMultiFormatActive()), value);
}

bool CKVX3Card::SetProgressivePicture(uint32_t value)
{
    return KVX3WriteField(*this, {kKVX3VRegProgressivePicture, kKVX3WholeMask, 0}, value);
}

bool CKVX3Card::GetProgressivePicture(uint32_t& value)
{
    if (KVX3ReadField(*this, {kKVX3VRegProgressivePicture, kKVX3WholeMask, 0}, value))
        return true;
    // A defined 0 is left behind on failure because GetVideoFormat uses the value without looking
    // at the result.
    value = 0;
    return false;
}

bool CKVX3Card::GetFrameInfo(KVX3Channel channel, KVX3FrameGeometry& geometry, KVX3FrameBufferFormat& format)
{
    // The geometry is taken from channel 1 even when another channel is asked for; only the buffer
    // format belongs to the given channel.
    if (!GetFrameGeometry(geometry, KVX3_CHANNEL1))
        return false;
    return GetFrameBufferFormat(channel, format);
}

bool CKVX3Card::IsProgressiveStandard(bool& isProgressive, KVX3Channel channel)
{
    isProgressive = false;
    if (!IsMultiFormatActive())
        channel = KVX3_CHANNEL1;
    KVX3Standard standard = KVX3_STANDARD_INVALID;
    uint32_t smpte372 = 0;
    if (!GetStandard(standard, channel) || !GetSmpte372(smpte372, channel))
        return false;
    // A level B signal such as 1080p_6000_B is stored under the interlaced 1080 standard, so the
    // standard alone would call it interlaced. The level B flag corrects that.
    isProgressive = IsProgressiveTransport(standard) || smpte372 != 0;
    return true;
}

bool CKVX3Card::IsSDStandard(bool& isStandardDef, KVX3Channel channel)
{
    isStandardDef = false;
    if (!IsMultiFormatActive())
        channel = KVX3_CHANNEL1;
    KVX3Standard standard = KVX3_STANDARD_INVALID;
    if (!GetStandard(standard, channel))
        return false;
    isStandardDef = standard == KVX3_STANDARD_525 || standard == KVX3_STANDARD_625;
    return true;
}

bool CKVX3Card::SetEveryFrameServices(KVX3EveryFrameTaskMode mode)
{
    // KVX3_OEM_TASKS is the highest mode accepted; the unsigned cast also makes a negative value
    // fail this test.
    if (uint32_t(mode) > uint32_t(KVX3_OEM_TASKS))
        return false;
    return KVX3WriteField(*this, {kKVX3VRegEveryFrameTaskFilter, kKVX3WholeMask, 0}, uint32_t(mode));
}

bool CKVX3Card::GetEveryFrameServices(KVX3EveryFrameTaskMode& mode)
{
    return KVX3ReadFieldAs(*this, {kKVX3VRegEveryFrameTaskFilter, kKVX3WholeMask, 0}, mode);
}

bool CKVX3Card::SetDefaultVideoOutMode(uint32_t mode)
{
    // The mode is stored as given, without a range check, so a reader has to cope with any 32-bit
    // value.
    return KVX3WriteField(*this, {kKVX3VRegDefaultVideoOutMode, kKVX3WholeMask, 0}, mode);
}

bool CKVX3Card::GetDefaultVideoOutMode(uint32_t& mode)
{
    return KVX3ReadField(*this, {kKVX3VRegDefaultVideoOutMode, kKVX3WholeMask, 0}, mode);
}
