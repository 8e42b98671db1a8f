// SDI outputs and inputs: output standards and link modes, transmit enables, level
// conversions, timing and dual-link fields, bypass relays and watchdog, receiver counters and
// the detection of what an input (SDI, HDMI, analog, reference) carries.
#include "kvx3card.h"

#include "kvx3devicefeatures.h"
#include "kvx3regfield.h"
#include "kvx3utils.h"
#include "kvx3vpid.h"
#include "kvx3watchdogkicks.h"

namespace {

// Indexed by channel 0 to 7; the numbers follow no stride, so channel 4 is register 337. The
// lookup has no bounds check of its own, which is why the public methods test the channel or
// spigot first.
constexpr uint32_t kSdiOutControlRegs[8] = {129, 130, 169, 170, 337, 475, 476, 477};
// Two neighbouring inputs share a register, and sdiPairShift picks the half. Channel 3 reads
// register 288 with a shift of 8.
constexpr uint32_t kSdiInputStatusRegs[8] = {22, 22, 288, 288, 458, 458, 459, 459};
// Works together with kSdi3GBase: the first four inputs share registers in pairs, the last four
// all share 457. The base gives each input its own byte, so channel 6 is register 457 from bit 16.
constexpr uint32_t kSdi3GStatusRegs[8] = {232, 232, 287, 287, 457, 457, 457, 457};
constexpr uint32_t kSdi3GBase[8] = {0, 8, 0, 8, 0, 8, 16, 24};
// Not in channel order: channels 0 to 3 use bits 28 to 31 and channels 4 to 7 use bits 24 to 27 of
// the one transmit register.
constexpr uint32_t kSdiXmitShifts[8] = {28, 29, 30, 31, 24, 25, 26, 27};
constexpr uint32_t kSdiTransmitControl = 256;
constexpr uint32_t kSdiOut3Control = 169;
// Bits of the control register come in groups, one bit per connector pair: manual control at 0 and
// 1, watchdog enable at 4 and 5, relay position at 8 and 9. Bit 12 is the watchdog status for both
// pairs.
constexpr uint32_t kSdiWatchdogControl = 310, kSdiWatchdogTimeout = 311;
constexpr uint32_t kSdiWatchdogKick1Reg = 312, kSdiWatchdogKick2Reg = 313;

// Builds a one-bit field whose mask and shift agree; bit 28 gives mask 0x10000000 and shift 28.
// The bit must be below 32, or the shift is undefined.
KVX3RegField sdiBit(uint32_t reg, uint32_t bit)
{
    return KVX3RegField{reg, 1u << bit, bit};
}

KVX3RegField sdiOutBit(KVX3Channel channel, uint32_t bit)
{
    return sdiBit(kSdiOutControlRegs[channel], bit);
}

// Input status fields of the first (even index) or second channel of a register's pair.
uint32_t sdiPairShift(KVX3Channel channel)
{
    return (uint32_t(channel) & 1) ? 8 : 0;
}

// Offsets must stay below 8, since the next input's byte begins there. Offset 6 for channel 5 is
// register 457, bit 8 + 6 = 14.
KVX3RegField sdi3GBit(KVX3Channel channel, uint32_t offset)
{
    return sdiBit(kSdi3GStatusRegs[channel], kSdi3GBase[channel] + offset);
}

// Assigns out even when the read fails, so callers must use the return value to tell a clear flag
// from a failed read.
bool sdiReadFlag(CKVX3Card& card, const KVX3RegField& field, bool& out)
{
    uint32_t value = 0;
    const bool ok = KVX3ReadField(card, field, value);
    out = value != 0;
    return ok;
}

// The 6G/12G flags live in each output's register on 12G-routing devices, else in output 3's.
uint32_t sdiLinkRegister(KVX3DeviceID id, KVX3Channel channel)
{
    // Without 12G routing, any channel resolves to register 169, so setting the 6G or 12G flag
    // through one output changes it for all of them.
    return KVX3DeviceCanDo12gRouting(id) ? kSdiOutControlRegs[channel] : kSdiOut3Control;
}

// On the product's models bits 24-27 of outputs 1 and 2 are the 3G, 3Gb and VPID insertion
// flags: a timing write there would switch them, so it is refused.
bool sdiWriteHTiming(CKVX3Card& card, uint32_t reg, uint32_t value)
{
    const uint32_t id = uint32_t(card.GetDeviceID());
    if (id == 0x10922400 || id == 0x10922499 || id == 0x10798404)
        return false;
    // The value goes into the top byte: 0x12 is stored as 0x12000000 and the lower 24 bits keep
    // their contents.
    return card.WriteRegister(reg, value, 0xFF000000, 24);
}

}  // namespace

// ---- output standard

bool CKVX3Card::SetSDIOutputStandard(uint16_t spigot, KVX3Standard standard)
{
    // 8K and out-of-range standards have no output code; their low bits would alias a real one.
    if (IS_OUTPUT_SPIGOT_INVALID(spigot) || spigot > 7 || standard == KVX3_STANDARD_7680 ||
        standard == KVX3_STANDARD_8192 || uint32_t(standard) >= uint32_t(KVX3_STANDARD_INVALID))
        return false;
    // Standards not listed in the switch are written under their own number. The 2K, UHD and 4K
    // ones reuse an HD code, 4 for progressive and 0 for interlaced, because the field has three
    // bits. KVX3_STANDARD_4096x2160p becomes code 4 with twoK set, KVX3_STANDARD_3840x2160p code 4
    // without it.
    uint32_t code = uint32_t(standard);
    bool twoK = false;
    switch (standard)
    {
    case KVX3_STANDARD_2Kx1080p:
    case KVX3_STANDARD_4096x2160p:
    case KVX3_STANDARD_4096HFR: code = 4; twoK = true; break;
    case KVX3_STANDARD_2Kx1080i:
    case KVX3_STANDARD_4096i: code = 0; twoK = true; break;
    case KVX3_STANDARD_3840x2160p:
    case KVX3_STANDARD_3840HFR: code = 4; break;
    case KVX3_STANDARD_3840i: code = 0; break;
    default: break;
    }
    if (!KVX3WriteField(*this, {kSdiOutControlRegs[spigot], 0x7, 0}, code))
        return false;
    // Written for all standards, also when false, so that going from a 2048 or 4096 wide standard
    // to another clears the old flag. If this write fails, the new code is already in place. The
    // 6G and 12G flags are not touched here and have to be set separately.
    return SetSDIOut2Kx1080Enable(KVX3Channel(spigot), twoK);
}

// The cast to uint16_t selects the single-spigot overload, so each channel goes through the same
// checks as a direct call.
bool CKVX3Card::SetSDIOutputStandard(const KVX3ChannelSet& channels, KVX3Standard standard)
{
    return KVX3ForEachInSet(channels, [&](KVX3Channel ch) { return SetSDIOutputStandard(uint16_t(ch), standard); });
}

// Rebuilds the standard from the three-bit code, the 2K flag and the link flags, reversing the
// mapping of the setter. The result depends on the 6G and 12G flags being set: a UHD standard
// written without them reads back as its HD code. The high frame rate standards return as their
// plain progressive counterparts, since they share code and flags.
bool CKVX3Card::GetSDIOutputStandard(uint16_t spigot, KVX3Standard& standard)
{
    if (IS_OUTPUT_SPIGOT_INVALID(spigot) || spigot > 7)
        return false;
    uint32_t code = 0;
    if (!KVX3ReadField(*this, {kSdiOutControlRegs[spigot], 0x7, 0}, code))
    {
        standard = KVX3_STANDARD_INVALID;
        return false;
    }
    const KVX3Channel channel = KVX3Channel(spigot);
    bool twoK = false, sixG = false, twelveG = false;
    // A failing read stops the chain and leaves the later flags false. The standard is still
    // filled in from what was read, but the method returns false.
    const bool ok = GetSDIOut2Kx1080Enable(channel, twoK) && GetSDIOut6GEnable(channel, sixG) &&
                    GetSDIOut12GEnable(channel, twelveG);
    const bool quad = sixG || twelveG;
    standard = KVX3Standard(code);
    // With code 0, the 2K flag and a quad link give KVX3_STANDARD_4096i, the 2K flag alone
    // KVX3_STANDARD_2Kx1080i, and a quad link alone KVX3_STANDARD_3840i. With neither, the code
    // itself is the standard.
    if (code == 0 && (twoK || quad))
        standard = twoK ? (quad ? KVX3_STANDARD_4096i : KVX3_STANDARD_2Kx1080i) : KVX3_STANDARD_3840i;
    else if (code == 4 && (twoK || quad))
        standard = twoK ? (quad ? KVX3_STANDARD_4096x2160p : KVX3_STANDARD_2Kx1080p) : KVX3_STANDARD_3840x2160p;
    return ok;
}

// ---- output flags

bool CKVX3Card::SetSDIOut2Kx1080Enable(KVX3Channel channel, bool enable)
{
    // Bit 3 sits directly above the three-bit standard code in the same register, so the two are
    // written as separate masked fields.
    return !IS_CHANNEL_INVALID(channel) && KVX3WriteField(*this, sdiOutBit(channel, 3), enable);
}

bool CKVX3Card::GetSDIOut2Kx1080Enable(KVX3Channel channel, bool& enabled)
{
    return !IS_CHANNEL_INVALID(channel) && KVX3ReadFieldAs(*this, sdiOutBit(channel, 3), enabled);
}

bool CKVX3Card::SetSDIOut3GEnable(KVX3Channel channel, bool enable)
{
    return !IS_CHANNEL_INVALID(channel) && KVX3WriteField(*this, sdiOutBit(channel, 24), enable);
}

bool CKVX3Card::GetSDIOut3GEnable(KVX3Channel channel, bool& enabled)
{
    return !IS_CHANNEL_INVALID(channel) && KVX3ReadFieldAs(*this, sdiOutBit(channel, 24), enabled);
}

bool CKVX3Card::SetSDIOut3GbEnable(KVX3Channel channel, bool enable)
{
    return !IS_CHANNEL_INVALID(channel) && KVX3WriteField(*this, sdiOutBit(channel, 25), enable);
}

bool CKVX3Card::GetSDIOut3GbEnable(KVX3Channel channel, bool& enabled)
{
    return !IS_CHANNEL_INVALID(channel) && KVX3ReadFieldAs(*this, sdiOutBit(channel, 25), enabled);
}

bool CKVX3Card::SetSDIOut6GEnable(KVX3Channel channel, bool enable)
{
    if (IS_CHANNEL_INVALID(channel))
        return false;
    const uint32_t reg = sdiLinkRegister(_boardID, channel);
    // 6G and 12G exclude each other. Clearing the 12G bit first means the pair is not set together
    // between the writes, and if the clear fails, 6G is not turned on. Disabling leaves the 12G
    // bit as it was.
    if (enable && !KVX3WriteField(*this, sdiBit(reg, 17), 0))
        return false;
    return KVX3WriteField(*this, sdiBit(reg, 16), enable);
}

bool CKVX3Card::GetSDIOut6GEnable(KVX3Channel channel, bool& enabled)
{
    if (IS_CHANNEL_INVALID(channel))
        return false;
    const uint32_t reg = sdiLinkRegister(_boardID, channel);
    bool sixG = false, twelveG = false;
    if (!sdiReadFlag(*this, sdiBit(reg, 16), sixG))
    {
        enabled = false;
        return false;
    }
    const bool ok = sdiReadFlag(*this, sdiBit(reg, 17), twelveG);
    // If both bits are set, 12G wins and 6G is reported off. When the 12G bit could not be read,
    // the raw 6G bit is passed on along with a false return.
    enabled = ok ? (sixG && !twelveG) : sixG;
    return ok;
}

bool CKVX3Card::SetSDIOut12GEnable(KVX3Channel channel, bool enable)
{
    if (IS_CHANNEL_INVALID(channel))
        return false;
    const uint32_t reg = sdiLinkRegister(_boardID, channel);
    // Mirror of the 6G setter: the competing bit 16 goes down before bit 17 goes up. If the second
    // write fails, the output is left with neither rate enabled.
    if (enable && !KVX3WriteField(*this, sdiBit(reg, 16), 0))
        return false;
    return KVX3WriteField(*this, sdiBit(reg, 17), enable);
}

bool CKVX3Card::GetSDIOut12GEnable(KVX3Channel channel, bool& enabled)
{
    return !IS_CHANNEL_INVALID(channel) &&
           KVX3ReadFieldAs(*this, sdiBit(sdiLinkRegister(_boardID, channel), 17), enabled);
}

bool CKVX3Card::SetSDITransmitEnable(KVX3Channel channel, bool enable)
{
    // All outputs share one register, so the write has to be masked to a single bit; channel 4
    // uses bit 24 and leaves the other outputs alone.
    return !IS_CHANNEL_INVALID(channel) &&
           KVX3WriteField(*this, sdiBit(kSdiTransmitControl, kSdiXmitShifts[channel]), enable);
}

bool CKVX3Card::SetSDITransmitEnable(const KVX3ChannelSet& channels, bool enable)
{
    return KVX3ForEachInSet(channels, [&](KVX3Channel ch) { return SetSDITransmitEnable(ch, enable); });
}

bool CKVX3Card::GetSDITransmitEnable(KVX3Channel channel, bool& enabled)
{
    return !IS_CHANNEL_INVALID(channel) &&
           KVX3ReadFieldAs(*this, sdiBit(kSdiTransmitControl, kSdiXmitShifts[channel]), enabled);
}

// ---- level conversions

bool CKVX3Card::SetSDIOutLevelAtoLevelBConversion(uint16_t spigot, bool enable)
{
    // The capability test comes first, so a device without level conversion returns false with no
    // register access. That makes false mean unsupported, bad spigot or failed write alike.
    return KVX3DeviceCanDo3GLevelConversion(_boardID) && !IS_OUTPUT_SPIGOT_INVALID(spigot) && spigot <= 7 &&
           KVX3WriteField(*this, sdiOutBit(KVX3Channel(spigot), 23), enable);
}

bool CKVX3Card::GetSDIOutLevelAtoLevelBConversion(uint16_t spigot, bool& enabled)
{
    // On an unsupported device or a bad spigot the caller's variable keeps its old value, whereas
    // a failed read still assigns it through sdiReadFlag.
    return KVX3DeviceCanDo3GLevelConversion(_boardID) && !IS_OUTPUT_SPIGOT_INVALID(spigot) && spigot <= 7 &&
           sdiReadFlag(*this, sdiOutBit(KVX3Channel(spigot), 23), enabled);
}

bool CKVX3Card::SetSDIOutLevelAtoLevelBConversion(const KVX3ChannelSet& channels, bool enable)
{
    return KVX3ForEachInSet(channels,
                      [&](KVX3Channel ch) { return SetSDIOutLevelAtoLevelBConversion(uint16_t(ch), enable); });
}

bool CKVX3Card::SetSDIOutRGBLevelAConversion(uint16_t spigot, bool enable)
{
    return KVX3DeviceCanDoRGBLevelAConversion(_boardID) && !IS_OUTPUT_SPIGOT_INVALID(spigot) && spigot <= 7 &&
           KVX3WriteField(*this, sdiOutBit(KVX3Channel(spigot), 22), enable);
}

bool CKVX3Card::GetSDIOutRGBLevelAConversion(uint16_t spigot, bool& enabled)
{
    return KVX3DeviceCanDoRGBLevelAConversion(_boardID) && !IS_OUTPUT_SPIGOT_INVALID(spigot) && spigot <= 7 &&
           sdiReadFlag(*this, sdiOutBit(KVX3Channel(spigot), 22), enabled);
}

bool CKVX3Card::SetSDIOutRGBLevelAConversion(const KVX3ChannelSet& channels, bool enable)
{
    return KVX3ForEachInSet(channels, [&](KVX3Channel ch) { return SetSDIOutRGBLevelAConversion(uint16_t(ch), enable); });
}

bool CKVX3Card::SetSDIInLevelBtoLevelAConversion(uint16_t spigot, bool enable)
{
    // The input conversion switch lives among the receiver's 3G status bits, not in an output
    // control register. Spigot 3 uses register 287, bit 8 + 2 = 10.
    return KVX3DeviceCanDo3GLevelConversion(_boardID) && !IS_INPUT_SPIGOT_INVALID(spigot) && spigot <= 7 &&
           KVX3WriteField(*this, sdi3GBit(KVX3Channel(spigot), 2), enable);
}

bool CKVX3Card::GetSDIInLevelBtoLevelAConversion(uint16_t spigot, bool& enabled)
{
    return KVX3DeviceCanDo3GLevelConversion(_boardID) && !IS_INPUT_SPIGOT_INVALID(spigot) && spigot <= 7 &&
           KVX3ReadFieldAs(*this, sdi3GBit(KVX3Channel(spigot), 2), enabled);
}

bool CKVX3Card::SetSDIInLevelBtoLevelAConversion(const KVX3ChannelSet& channels, bool enable)
{
    return KVX3ForEachInSet(channels,
                      [&](KVX3Channel ch) { return SetSDIInLevelBtoLevelAConversion(uint16_t(ch), enable); });
}

// ---- horizontal timing, dual link, 4K DC modes

bool CKVX3Card::SetSDI1OutHTiming(uint32_t value)
{
    return sdiWriteHTiming(*this, 129, value);
}

bool CKVX3Card::GetSDI1OutHTiming(uint32_t* value)
{
    // A null pointer returns false before any register is read. Unlike the setter, reading is not
    // refused by model, so on the refused models the byte also contains the output flags.
    return value && ReadRegister(129, *value, 0xFF000000, 24);
}

bool CKVX3Card::SetSDI2OutHTiming(uint32_t value)
{
    return sdiWriteHTiming(*this, 130, value);
}

bool CKVX3Card::GetSDI2OutHTiming(uint32_t* value)
{
    return value && ReadRegister(130, *value, 0xFF000000, 24);
}

bool CKVX3Card::SetDualLinkOutputEnable(bool enable)
{
    return KVX3WriteField(*this, sdiBit(0, 27), enable);
}

bool CKVX3Card::GetDualLinkOutputEnable(bool& enabled)
{
    // Cleared first so that a failed read reports the link as off.
    enabled = false;
    return KVX3ReadFieldAs(*this, sdiBit(0, 27), enabled);
}

bool CKVX3Card::SetDualLinkInputEnable(bool enable)
{
    return KVX3WriteField(*this, sdiBit(0, 23), enable);
}

bool CKVX3Card::GetDualLinkInputEnable(bool& enabled)
{
    enabled = false;
    return KVX3ReadFieldAs(*this, sdiBit(0, 23), enabled);
}

bool CKVX3Card::Enable4KDCRGBMode(bool enable)
{
    // The four 4K mode switches are independent bits 0 to 3 of register 354. Turning one on does
    // not turn another off, so combinations are up to the caller.
    return KVX3WriteField(*this, sdiBit(354, 0), enable);
}

bool CKVX3Card::GetEnable4KDCRGBMode(bool& enabled)
{
    return sdiReadFlag(*this, sdiBit(354, 0), enabled);
}

bool CKVX3Card::Enable4KDCYCC444Mode(bool enable)
{
    return KVX3WriteField(*this, sdiBit(354, 1), enable);
}

bool CKVX3Card::GetEnable4KDCYCC444Mode(bool& enabled)
{
    return sdiReadFlag(*this, sdiBit(354, 1), enabled);
}

bool CKVX3Card::Enable4KDCPSFInMode(bool enable)
{
    return KVX3WriteField(*this, sdiBit(354, 2), enable);
}

bool CKVX3Card::GetEnable4KDCPSFInMode(bool& enabled)
{
    return sdiReadFlag(*this, sdiBit(354, 2), enabled);
}

bool CKVX3Card::Enable4KPSFOutMode(bool enable)
{
    return KVX3WriteField(*this, sdiBit(354, 3), enable);
}

bool CKVX3Card::GetEnable4KPSFOutMode(bool& enabled)
{
    return sdiReadFlag(*this, sdiBit(354, 3), enabled);
}

// ---- input detection

bool CKVX3Card::GetSDIInputIsProgressive(KVX3Channel channel)
{
    if (IS_CHANNEL_INVALID(channel))
        return false;
    bool progressive = false;
    // The flag is bit 7 for the first channel of the pair and bit 15 for the second. The read
    // result is dropped, so a failed read looks like an interlaced input.
    sdiReadFlag(*this, sdiBit(kSdiInputStatusRegs[channel], 7 + sdiPairShift(channel)), progressive);
    return progressive;
}

KVX3FrameRate CKVX3Card::GetSDIInputRate(KVX3Channel channel)
{
    if (IS_CHANNEL_INVALID(channel))
        return KVX3_FRAMERATE_UNKNOWN;
    const uint32_t reg = kSdiInputStatusRegs[channel], shift = sdiPairShift(channel);
    uint32_t low = 0, high = 0;
    // Either read failing leaves the rate unknown rather than a half-read code.
    if (!KVX3ReadField(*this, {reg, 0x7u << shift, shift}, low) ||
        !KVX3ReadField(*this, sdiBit(reg, 28 + (uint32_t(channel) & 1)), high))
        return KVX3_FRAMERATE_UNKNOWN;
    // The rate code is split: three low bits in the channel's half and a fourth at bit 28 or 29.
    // For channel 1, bits 8 to 10 holding 1 and bit 29 set give 1 + 8 = 9. Code 0 means no known
    // rate.
    const uint32_t rate = low | (high << 3);
    return rate >= 1 && rate <= 18 ? KVX3FrameRate(rate) : KVX3_FRAMERATE_UNKNOWN;
}

KVX3FrameGeometry CKVX3Card::GetSDIInputGeometry(KVX3Channel channel)
{
    if (IS_CHANNEL_INVALID(channel))
        return KVX3_FG_INVALID;
    const uint32_t reg = kSdiInputStatusRegs[channel], shift = sdiPairShift(channel);
    uint32_t low = 0, high = 0;
    if (!KVX3ReadField(*this, {reg, 0x70u << shift, 4 + shift}, low) ||
        !KVX3ReadField(*this, sdiBit(reg, 30 + (uint32_t(channel) & 1)), high))
        return KVX3_FG_INVALID;
    // Assembled like the rate, from bits 4 to 6 or 12 to 14 plus a high bit at 30 or 31. Unlike a
    // rate, geometry 0 is accepted as valid.
    const uint32_t geometry = low | (high << 3);
    return geometry <= 19 ? KVX3FrameGeometry(geometry) : KVX3_FG_INVALID;
}

bool CKVX3Card::GetSDIInput3GPresent(bool& present, KVX3Channel channel)
{
    return !IS_CHANNEL_INVALID(channel) && sdiReadFlag(*this, sdi3GBit(channel, 0), present);
}

bool CKVX3Card::GetSDIInput3GbPresent(bool& present, KVX3Channel channel)
{
    return !IS_CHANNEL_INVALID(channel) && sdiReadFlag(*this, sdi3GBit(channel, 1), present);
}

bool CKVX3Card::GetSDIInput6GPresent(bool& present, KVX3Channel channel)
{
    return !IS_CHANNEL_INVALID(channel) && sdiReadFlag(*this, sdi3GBit(channel, 6), present);
}

bool CKVX3Card::GetSDIInput12GPresent(bool& present, KVX3Channel channel)
{
    return !IS_CHANNEL_INVALID(channel) && sdiReadFlag(*this, sdi3GBit(channel, 7), present);
}

// Prefers the payload ID the signal carries and falls back on the receiver's own status bits. An
// unknown rate ends the search even when the payload ID is valid, so callers get no format from a
// leftover ID. The 3G, 6G and 12G flags then refine the result as far as the device's inputs
// support them.
KVX3VideoFormat CKVX3Card::GetSDIInputVideoFormat(KVX3Channel channel, bool progressivePicture)
{
    if (IS_CHANNEL_INVALID(channel))
        return KVX3_FORMAT_UNKNOWN;
    const KVX3DeviceID id = GetDeviceID();
    const bool vpidValid = GetVPIDValidA(channel);
    uint32_t linkA = 0, linkB = 0;
    if (vpidValid)
        ReadSDIInVPID(channel, linkA, linkB);
    const CKVX3VPID vpid(linkA);
    const KVX3FrameRate rate = GetSDIInputRate(channel);
    const uint8_t geometry = uint8_t(GetSDIInputGeometry(channel));
    // Only a valid ID of version 1 is used. Otherwise the transport comes from the status register
    // and the picture type from the caller's argument.
    const bool vpidInUse = vpidValid && vpid.GetVersion() == 1;
    const bool progressive = vpidInUse ? vpid.GetProgressiveTransport() : GetSDIInputIsProgressive(channel);
    const bool picture = vpidInUse ? vpid.GetProgressivePicture() : progressivePicture;
    if (rate == KVX3_FRAMERATE_UNKNOWN)
        return KVX3_FORMAT_UNKNOWN;

    const bool can12G = KVX3DeviceCanDo12GIn(id, uint16_t(channel));
    if (KVX3DeviceCanDo3GIn(id, uint16_t(channel)) || can12G)
    {
        bool is3G = false;
        GetSDIInput3GPresent(is3G, channel);
        if (vpidInUse)
        {
            const KVX3VideoFormat fromVpid = vpid.GetVideoFormat();
            if (fromVpid != KVX3_FORMAT_UNKNOWN)
                return fromVpid;
            // The ID did not yield a format, so its progressive flags are ignored too and the
            // lookup uses the status bit and the caller's argument.
            return GetKVX3VideoFormat(rate, geometry, GetSDIInputIsProgressive(channel), is3G, progressivePicture);
        }
        KVX3VideoFormat format = GetKVX3VideoFormat(rate, geometry, progressive, is3G, picture);
        if (can12G && format != KVX3_FORMAT_UNKNOWN)
        {
            // The rate and geometry lookup yields the size of one quarter of the picture, so a
            // detected 6G or 12G link enlarges the format. Both flags stay false if their reads
            // fail, which leaves the format at its smaller size.
            bool sixG = false, twelveG = false;
            GetSDIInput6GPresent(sixG, channel);
            GetSDIInput12GPresent(twelveG, channel);
            if (sixG || twelveG)
                format = GetQuadSizedVideoFormat(format, !KVX3DeviceCanDo12gRouting(id));
            if (vpid.IsStandardMultiLink4320())
                format = GetQuadSizedVideoFormat(format, true);
        }
        return format;
    }
    if (KVX3DeviceCanDo292In(id, uint16_t(channel)))
    {
        bool is3G = false;
        if (uint32_t(id) == 0x10266400 || uint32_t(id) == 0x10266401)
            sdiReadFlag(*this, sdiBit(232, 0), is3G);
        return GetKVX3VideoFormat(rate, geometry, progressive, is3G, picture);
    }
    return KVX3_FORMAT_UNKNOWN;
}

KVX3VideoFormat CKVX3Card::GetInputVideoFormat(KVX3InputSource source, bool progressivePicture)
{
    // Source numbers map in runs: 0 is analog, 1 to 4 are HDMI channels 0 to 3, and 5 to 12 are
    // SDI channels 0 to 7, so source 7 is SDI channel 2. The progressivePicture argument matters
    // for SDI alone.
    const uint32_t s = uint32_t(source);
    if (s == 0)
        return GetAnalogInputVideoFormat();
    if (s >= 1 && s <= 4)
        return GetHDMIInputVideoFormat(KVX3Channel(s - 1));
    if (s >= 5 && s <= 12)
        return GetSDIInputVideoFormat(KVX3Channel(s - 5), progressivePicture);
    return KVX3_FORMAT_UNKNOWN;
}

KVX3VideoFormat CKVX3Card::GetHDMIInputVideoFormat(KVX3Channel channel)
{
    uint32_t status = 0;
    if (!GetHDMIInputStatus(status, channel, false) || !(status & 1))
        return KVX3_FORMAT_UNKNOWN;
    // The HDMI version decides where the standard sits in the status word: bits 24 to 26 for
    // version 1, bits 4 to 9 for later ones. The rate is the top four bits in both. On a later
    // version, status 0x30000041 has bit 0 set, rate code 3 and standard 4.
    const uint32_t version = KVX3DeviceGetHDMIVersion(GetDeviceID());
    const KVX3FrameRate rate = KVX3FrameRate(status >> 28);
    if (version == 0)
        return KVX3_FORMAT_UNKNOWN;
    if (version == 1)
    {
        const uint32_t standard = (status >> 24) & 0x7;
        // This standard code settles the format by itself, without looking at the rate bits.
        if (standard == 5)
            return KVX3_FORMAT_1080p_6000_A;
        return GetKVX3VideoFormat(rate, KVX3Standard(standard), false, 0, false, true);
    }
    const uint32_t standard = (status >> 4) & 0x3F;
    return GetKVX3VideoFormat(rate, KVX3Standard(standard), false, (standard == 6 || standard == 7) ? 8 : 0, false,
                              true);
}

KVX3VideoFormat CKVX3Card::GetAnalogCompositeInputVideoFormat()
{
    uint32_t status = 0;
    if (!ReadRegister(81, status) || !(status & 0x10000))
        return KVX3_FORMAT_UNKNOWN;
    // Bit 16 has already shown that a signal is present. Bits 18 and 15 must then agree: both
    // clear is 525 lines, both set is 625, and a mix is reported as unknown.
    const bool bit18 = status & 0x40000, bit15 = status & 0x8000;
    if (!bit18 && !bit15)
        return KVX3_FORMAT_525_5994;
    if (bit18 && bit15)
        return KVX3_FORMAT_625_5000;
    return KVX3_FORMAT_UNKNOWN;
}

KVX3VideoFormat CKVX3Card::GetReferenceVideoFormat()
{
    uint32_t status = 0;
    if (!ReadRegister(22, status))
        return KVX3_FORMAT_UNKNOWN;
    // Register 22 also holds the status of the first two SDI inputs. The reference uses bits 16 to
    // 23 in between: rate in the low four, geometry in the next three and the progressive flag at
    // bit 23.
    return GetKVX3VideoFormat(KVX3FrameRate((status >> 16) & 0xF), uint8_t((status >> 20) & 0x7), (status >> 23) & 1,
                              false, false);
}

bool CKVX3Card::SetInputVideoSelect(uint32_t select)
{
    return WriteRegister(10020, select);
}

bool CKVX3Card::GetInputVideoSelect(uint32_t& select)
{
    return ReadRegister(10020, select);
}

bool CKVX3Card::SetSecondaryVideoFormat(KVX3VideoFormat format)
{
    return WriteRegister(10021, uint32_t(format));
}

bool CKVX3Card::GetSecondaryVideoFormat(KVX3VideoFormat& format)
{
    return KVX3ReadFieldAs(*this, {10021, kKVX3WholeMask, 0}, format);
}

// ---- receiver counters and statistics

bool CKVX3Card::GetSDITRSError(KVX3Channel channel)
{
    uint32_t bit = 0;
    // Reads bit 24 of the receiver's status word, eight registers apart per channel; channel 3 is
    // at 2048 + 24 = 2072. A false result also covers an unsupported device, a bad channel and a
    // failed read.
    return KVX3DeviceCanDoSDIErrorChecks(_boardID) && !IS_CHANNEL_INVALID(channel) &&
           KVX3ReadField(*this, sdiBit(2048 + 8 * uint32_t(channel), 24), bit) && bit;
}

bool CKVX3Card::GetSDILock(KVX3Channel channel)
{
    uint32_t bit = 0;
    return KVX3DeviceCanDoSDIErrorChecks(_boardID) && !IS_CHANNEL_INVALID(channel) &&
           KVX3ReadField(*this, sdiBit(2048 + 8 * uint32_t(channel), 16), bit) && bit;
}

namespace {

// Shared reader for the counters, which picks the channel's register by adding 8 per channel. It
// returns 0 for an unsupported device, an invalid channel or a failed read, so 0 alone does not
// prove that no errors occurred.
uint32_t sdiCounter(CKVX3Card& card, KVX3Channel channel, uint32_t reg, uint32_t mask, uint32_t shift)
{
    uint32_t value = 0;
    if (!KVX3DeviceCanDoSDIErrorChecks(card.GetDeviceID()) || card.IS_CHANNEL_INVALID(channel))
        return 0;
    if (!KVX3ReadField(card, {reg + 8 * uint32_t(channel), mask, shift}, value))
        return 0;
    return value;
}

}  // namespace

uint32_t CKVX3Card::GetSDIUnlockCount(KVX3Channel channel)
{
    return sdiCounter(*this, channel, 2048, 0xFFFF, 0);
}

uint32_t CKVX3Card::GetCRCErrorCountA(KVX3Channel channel)
{
    return sdiCounter(*this, channel, 2049, 0xFFFF, 0);
}

// Count B is the upper half of the word whose lower half is count A, so each tops out at 65535.
uint32_t CKVX3Card::GetCRCErrorCountB(KVX3Channel channel)
{
    return sdiCounter(*this, channel, 2049, 0xFFFF0000, 16);
}

bool CKVX3Card::ReadSDIStatistics(KVX3SDIInStatistics& statistics)
{
    // Cleared before the checks, so a refused call does not leave old counts behind. The structure
    // itself is the driver message, which is why it is passed as its header; a closed or remote
    // card is refused.
    statistics.Clear();
    if (!IsOpen() || !KVX3DeviceCanDoSDIErrorChecks(_boardID) || IsRemote())
        return false;
    return KVX3Message(reinterpret_cast<KVX3_HEADER*>(&statistics));
}

// ---- bypass relays and watchdog

bool CKVX3Card::KickSDIWatchdog()
{
    if (!KVX3DeviceHasSDIRelays(_boardID))
        return false;
    // Both kick words must go out, the second register before the first, and the && keeps that
    // order. If the first write fails, the other is not sent. The setters below kick before they
    // write and give up if the kick fails.
    return WriteRegister(kSdiWatchdogKick2Reg, kKVX3WatchdogKick2) &&
           WriteRegister(kSdiWatchdogKick1Reg, kKVX3WatchdogKick1);
}

bool CKVX3Card::GetSDIWatchdogStatus(uint32_t& state)
{
    // The value 2 cannot come from a one-bit field, so it marks a state that was not read, for
    // example on a device without relays.
    state = 2;
    return KVX3DeviceHasSDIRelays(_boardID) && KVX3ReadField(*this, sdiBit(kSdiWatchdogControl, 12), state);
}

bool CKVX3Card::GetSDIRelayPosition(uint32_t& state, uint32_t connectorPair)
{
    state = 2;
    return KVX3DeviceHasSDIRelays(_boardID) && connectorPair <= 1 &&
           KVX3ReadField(*this, sdiBit(kSdiWatchdogControl, 8 + connectorPair), state);
}

bool CKVX3Card::GetSDIRelayManualControl(uint32_t& state, uint32_t connectorPair)
{
    state = 2;
    return KVX3DeviceHasSDIRelays(_boardID) && connectorPair <= 1 &&
           KVX3ReadField(*this, sdiBit(kSdiWatchdogControl, connectorPair), state);
}

bool CKVX3Card::SetSDIRelayManualControl(uint32_t state, uint32_t connectorPair)
{
    if (!KVX3DeviceHasSDIRelays(_boardID) || connectorPair > 1 || !KickSDIWatchdog())
        return false;
    // Any state other than 1 is written as 0, including the 2 that the getters use for an unread
    // state.
    return KVX3WriteField(*this, sdiBit(kSdiWatchdogControl, connectorPair), state == 1 ? 1 : 0);
}

bool CKVX3Card::GetSDIWatchdogEnable(bool& enabled, uint32_t connectorPair)
{
    enabled = false;
    return KVX3DeviceHasSDIRelays(_boardID) && connectorPair <= 1 &&
           KVX3ReadFieldAs(*this, sdiBit(kSdiWatchdogControl, 4 + connectorPair), enabled);
}

bool CKVX3Card::SetSDIWatchdogEnable(bool enable, uint32_t connectorPair)
{
    if (!KVX3DeviceHasSDIRelays(_boardID) || connectorPair > 1 || !KickSDIWatchdog())
        return false;
    // Affects one connector pair's enable bit; the kick in the condition above has to succeed
    // first.
    return KVX3WriteField(*this, sdiBit(kSdiWatchdogControl, 4 + connectorPair), enable);
}

bool CKVX3Card::GetSDIWatchdogTimeout(uint32_t& value)
{
    value = 0;
    return KVX3DeviceHasSDIRelays(_boardID) && ReadRegister(kSdiWatchdogTimeout, value);
}

bool CKVX3Card::SetSDIWatchdogTimeout(uint32_t value)
{
    // The && chain sets the order: the device check, then the kick, then the timeout. A failed
    // kick leaves the old timeout in place.
    return KVX3DeviceHasSDIRelays(_boardID) && KickSDIWatchdog() && WriteRegister(kSdiWatchdogTimeout, value);
}
