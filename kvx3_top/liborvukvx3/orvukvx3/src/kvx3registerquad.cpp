// Quad frame modes: a 4K raster as four quadrant squares or as two-sample interleave (TSI),
// an 8K raster as quad-quad frames or quad-quad squares.
#include "kvx3card.h"

#include "kvx3devicefeatures.h"
#include "kvx3regfield.h"

namespace {

// Register 267 also carries the reference bank and PTP bits (0 and 1) and the RP188 mode bits of
// channels 3 to 8 (26 to 31), so change it through single-bit fields and not as a whole word.
constexpr uint32_t kQuadControl2 = 267;  // squares, multi-format and TSI bits
// Bit 2 covers channels 1-2, bit 3 the channels above them, and bit 4 is the device-wide squares
// bit. Frame pulse settings share this register at bits 6 and 8 to 11.
constexpr uint32_t kQuadControl3 = 108;  // quad-quad bits
constexpr uint32_t kQuadTsiBit = 0x1000000;  // format register bit 24
constexpr uint32_t kQuadTsiSyncStatus = 232;

// Single-bit field of a register.
KVX3RegField quadBit(uint32_t reg, uint32_t bit)
{
    return KVX3RegField{reg, 1u << bit, bit};
}

bool quadLowHalf(KVX3Channel channel)
{
    return uint32_t(channel) <= uint32_t(KVX3_CHANNEL4);
}

// One bit serves four channels: channel 4 (value 3) gives bit 3, channel 5 (value 4) gives bit 12.
// Changing it for one channel therefore changes it for its three neighbours.
uint32_t quadSquaresBit(KVX3Channel channel)
{
    return quadLowHalf(channel) ? 3 : 12;
}

// TSI bit of the channel pair in register 267 (20 for channels 1-2 ... 23 for 7-8).
uint32_t quadPairBit(KVX3Channel channel)
{
    return 20 + uint32_t(channel) / 2;
}

// Writes the bits of one register in order, stopping at the first failure.
bool quadWriteBits(CKVX3Card& card, uint32_t reg, std::initializer_list<uint32_t> bits, uint32_t value)
{
    // Nothing is rolled back on failure; bits written before the failing one keep their new value.
    for (uint32_t bit : bits)
        if (!KVX3WriteField(card, quadBit(reg, bit), value))
            return false;
    return true;
}

// Bit 24 of the first four format registers (single-format mode).
bool quadWriteTsiOfFirstFour(CKVX3Card& card, uint32_t value)
{
    for (uint32_t ch = 0; ch < 4; ++ch)
        if (!KVX3WriteField(card, {kKVX3ChannelFormatRegs[ch], kQuadTsiBit, 24}, value))
            return false;
    return true;
}

}  // namespace

// Picks the quad mode the board supports. TSI is preferred wherever 12G routing or the 425 mux
// exists, and squares are used on the remaining 4K boards.
bool CKVX3Card::SetQuadFrameEnable(bool enable, KVX3Channel channel)
{
    if (!KVX3DeviceCanDo4KVideo(_boardID))
        return false;
    // A multi-raster widget channel counts as permanently quad: enabling succeeds without a write
    // and disabling is refused. The squares and TSI setters follow the same rule.
    if (IsMultiRasterWidgetChannel(channel))
        return enable;
    if (!enable)
    {
        // Both modes are cleared, whichever was in use. SetTsiFrameEnable returns false on boards
        // that have no TSI at all, so its result can't decide the outcome; the return value only
        // says whether the channel was valid.
        SetTsiFrameEnable(false, channel);
        Set4kSquaresEnable(false, channel);
        return KVX3ChannelIsValid(channel);
    }
    if (!KVX3ChannelIsValid(channel))
        return false;
    if (KVX3DeviceCanDo12gRouting(_boardID) || KVX3DeviceCanDo425Mux(_boardID))
        return SetTsiFrameEnable(true, channel);
    return Set4kSquaresEnable(true, channel);
}

bool CKVX3Card::GetQuadFrameEnable(bool& enabled, KVX3Channel channel)
{
    bool squares = false, tsi = false;
    const bool squaresOk = Get4kSquaresEnable(squares, channel);
    bool allOk = squaresOk;
    // The TSI call stands left of the && so that it runs even when the squares read has failed.
    if (KVX3DeviceCanDo425Mux(_boardID) || KVX3DeviceCanDo12gRouting(_boardID))
        allOk = GetTsiFrameEnable(tsi, channel) && allOk;
    enabled = allOk && (squares || tsi);
    // Success reflects the squares read alone; a failed TSI read shows only as enabled being
    // false.
    return squaresOk;
}

// Squares and TSI exclude each other, so enabling one clears the other's bits. In single-format
// mode the whole device switches; in multi-format mode only the channel's half does.
bool CKVX3Card::Set4kSquaresEnable(bool enable, KVX3Channel channel)
{
    if (!KVX3DeviceCanDo4KVideo(_boardID))
        return false;
    if (IsMultiRasterWidgetChannel(channel))
        return enable;
    if (!KVX3ChannelIsValid(channel))
        return false;
    const bool multiFormat = IsMultiFormatActive();
    if (!enable)
    {
        if (multiFormat)
            return KVX3WriteField(*this, quadBit(kQuadControl2, quadSquaresBit(channel)), 0);
        KVX3WriteField(*this, quadBit(kQuadControl2, 3), 0);
        return KVX3WriteField(*this, quadBit(kQuadControl2, 12), 0);
    }
    if (!multiFormat)
    {
        // The first four format registers are cleared as well as bits 20 to 23, because 12G boards
        // keep their TSI flag there.
        if (!quadWriteBits(*this, kQuadControl2, {3, 12}, 1) ||
            !quadWriteBits(*this, kQuadControl2, {20, 21, 22, 23}, 0) || !quadWriteTsiOfFirstFour(*this, 0))
            return false;
        return CopyVideoFormat(channel, KVX3_CHANNEL1, KVX3_CHANNEL8);
    }
    // For channel 3 (value 2) this sets bit 3, clears pair bits 20 and 21, and passes channels 1
    // to 4 as the copy range. The upper half does the same with bits 12, 22 and 23.
    if (quadLowHalf(channel))
    {
        if (!quadWriteBits(*this, kQuadControl2, {3}, 1) || !quadWriteBits(*this, kQuadControl2, {20, 21}, 0))
            return false;
        return CopyVideoFormat(channel, KVX3_CHANNEL1, KVX3_CHANNEL4);
    }
    if (!quadWriteBits(*this, kQuadControl2, {12}, 1) || !quadWriteBits(*this, kQuadControl2, {22, 23}, 0))
        return false;
    return CopyVideoFormat(channel, KVX3_CHANNEL5, KVX3_CHANNEL8);
}

bool CKVX3Card::Get4kSquaresEnable(bool& enabled, KVX3Channel channel)
{
    enabled = false;
    if (IsMultiRasterWidgetChannel(channel))
    {
        enabled = true;
        return true;
    }
    if (!KVX3ChannelIsValid(channel))
        return false;
    return KVX3ReadFieldAs(*this, quadBit(kQuadControl2, quadSquaresBit(channel)), enabled);
}

// TSI has two homes: bit 24 of a channel's format register on 12G boards, and one bit per channel
// pair in register 267 on 425-mux boards. A board with both abilities takes the 12G path.
bool CKVX3Card::SetTsiFrameEnable(bool enable, KVX3Channel channel)
{
    const bool twelveG = KVX3DeviceCanDo12gRouting(_boardID);
    if (!twelveG && !KVX3DeviceCanDo425Mux(_boardID))
        return false;
    if (IsMultiRasterWidgetChannel(channel))
        return enable;
    if (!KVX3ChannelIsValid(channel))
        return false;
    const bool multiFormat = IsMultiFormatActive();
    // The table is indexed here, so the channel check above has to come first.
    const KVX3RegField ownTsi{kKVX3ChannelFormatRegs[channel], kQuadTsiBit, 24};
    if (twelveG)
    {
        if (!enable)
            return multiFormat ? KVX3WriteField(*this, ownTsi, 0) : quadWriteTsiOfFirstFour(*this, 0);
        // On 12G boards the squares and pair bits must be off before bit 24 goes on. All six are
        // cleared in both format modes.
        if (!quadWriteBits(*this, kQuadControl2, {3, 12, 20, 21, 22, 23}, 0))
            return false;
        if (multiFormat)
            return KVX3WriteField(*this, ownTsi, 1);
        if (!quadWriteTsiOfFirstFour(*this, 1))
            return false;
        return CopyVideoFormat(channel, KVX3_CHANNEL1, KVX3_CHANNEL8);
    }
    if (!enable)
        return multiFormat ? KVX3WriteField(*this, quadBit(kQuadControl2, quadPairBit(channel)), 0)
                           : quadWriteBits(*this, kQuadControl2, {20, 21, 22, 23}, 0);
    if (!multiFormat)
    {
        if (!quadWriteBits(*this, kQuadControl2, {3, 12}, 0) ||
            !quadWriteBits(*this, kQuadControl2, {20, 21, 22, 23}, 1))
            return false;
        return CopyVideoFormat(channel, KVX3_CHANNEL1, KVX3_CHANNEL8);
    }
    // The pair bit covers two channels but the squares bit covers four, so turning on TSI for
    // channels 1-2 also ends squares on channels 3-4.
    if (!KVX3WriteField(*this, quadBit(kQuadControl2, quadPairBit(channel)), 1) ||
        !KVX3WriteField(*this, quadBit(kQuadControl2, quadSquaresBit(channel)), 0))
        return false;
    // Clearing the lowest bit finds the first channel of the pair: channel 4 (value 3) gives 2, so
    // the copy range is channels 3 and 4.
    const KVX3Channel first = KVX3Channel(uint32_t(channel) & ~1u);
    return CopyVideoFormat(channel, first, KVX3Channel(uint32_t(first) + 1));
}

bool CKVX3Card::GetTsiFrameEnable(bool& enabled, KVX3Channel channel)
{
    enabled = false;
    const bool twelveG = KVX3DeviceCanDo12gRouting(_boardID);
    if (!twelveG && !KVX3DeviceCanDo425Mux(_boardID))
        return false;
    if (IsMultiRasterWidgetChannel(channel))
    {
        enabled = true;
        return true;
    }
    if (!KVX3ChannelIsValid(channel))
        return false;
    bool on = false;
    bool ok;
    if (twelveG)
    {
        bool quadQuad = false;
        const bool qqOk = GetQuadQuadFrameEnable(quadQuad, channel);
        // On a 12G board an active quad-quad mode counts as TSI, and the channel's own format bit
        // is not consulted.
        if (quadQuad)
        {
            enabled = true;
            return qqOk;
        }
        ok = KVX3ReadFieldAs(*this, {kKVX3ChannelFormatRegs[channel], kQuadTsiBit, 24}, on);
    }
    else
    {
        ok = KVX3ReadFieldAs(*this, quadBit(kQuadControl2, quadPairBit(channel)), on);
    }
    enabled = ok && on;
    return ok;
}

bool CKVX3Card::GetTsiMuxSyncFail(bool& failed, KVX3Channel channel)
{
    failed = false;
    if (!KVX3DeviceCanDo425Mux(_boardID) || !KVX3ChannelIsValid(channel))
        return false;
    uint32_t bits = 0;
    if (!KVX3ReadField(*this, {kQuadTsiSyncStatus, 0xF0000, 16}, bits))
        return false;
    // The field arrives shifted down, one bit for each of channels 1 to 4: a value of 4 means
    // channel 3 failed. Channels 5 to 8 have no bit here and report no failure.
    failed = uint32_t(channel) < 4 && ((bits >> uint32_t(channel)) & 1);
    return true;
}

// Enabling first puts the underlying channels into quad mode; disabling clears only the quad-quad
// and squares bits and leaves those quad modes on. This method and SetQuadQuadSquaresEnable call
// each other without looping, since the off path there only writes bit 4 and the on path here
// never calls it.
bool CKVX3Card::SetQuadQuadFrameEnable(bool enable, KVX3Channel channel)
{
    if (!KVX3DeviceCanDo8KVideo(_boardID) || IsMultiRasterWidgetChannel(channel))
        return false;
    const bool multiFormat = IsMultiFormatActive();
    const bool lowPair = uint32_t(channel) <= uint32_t(KVX3_CHANNEL2);
    if (!enable)
    {
        const bool squaresOff = KVX3ChannelIsValid(channel) && SetQuadQuadSquaresEnable(false, channel);
        if (!multiFormat)
        {
            KVX3WriteField(*this, quadBit(kQuadControl3, 2), 0);
            KVX3WriteField(*this, quadBit(kQuadControl3, 3), 0);
            return squaresOff;
        }
        // In multi-format mode the pair's bit stays set if the squares bit could not be cleared.
        if (!squaresOff)
            return false;
        return KVX3WriteField(*this, quadBit(kQuadControl3, lowPair ? 2 : 3), 0);
    }
    bool quadsOk = true;
    if (!multiFormat)
    {
        if (KVX3ChannelIsValid(channel))
        {
            for (uint32_t ch = 0; ch < 4 && quadsOk; ++ch)
                quadsOk = SetQuadFrameEnable(true, KVX3Channel(ch));
        }
        else
        {
            quadsOk = false;
        }
        KVX3WriteField(*this, quadBit(kQuadControl3, 2), 1);
        KVX3WriteField(*this, quadBit(kQuadControl3, 3), 1);
    }
    else
    {
        if (uint32_t(channel) <= uint32_t(KVX3_CHANNEL4))
        {
            // Channel 3 or 4 gives first = 2, so quad mode is enabled on channels 3 and 4 before
            // bit 3 is set.
            const uint32_t first = lowPair ? 0 : 2;
            quadsOk = SetQuadFrameEnable(true, KVX3Channel(first)) && SetQuadFrameEnable(true, KVX3Channel(first + 1));
        }
        if (!quadsOk)
            return false;
        quadsOk = KVX3WriteField(*this, quadBit(kQuadControl3, lowPair ? 2 : 3), 1);
    }
    if (!quadsOk)
        return false;
    return lowPair ? CopyVideoFormat(channel, KVX3_CHANNEL1, KVX3_CHANNEL2)
                   : CopyVideoFormat(channel, KVX3_CHANNEL3, KVX3_CHANNEL4);
}

bool CKVX3Card::GetQuadQuadFrameEnable(bool& enabled, KVX3Channel channel)
{
    enabled = false;
    // A board without 8K answers "off" with success, unlike the setters, which fail.
    if (!KVX3DeviceCanDo8KVideo(_boardID))
        return true;
    if (!KVX3ChannelIsValid(channel))
        return false;
    return KVX3ReadFieldAs(*this, quadBit(kQuadControl3, uint32_t(channel) <= uint32_t(KVX3_CHANNEL2) ? 2 : 3),
                           enabled);
}

// Bit 4 is shared by the whole device, so the channel has no effect.
bool CKVX3Card::SetQuadQuadSquaresEnable(bool enable, KVX3Channel channel)
{
    (void)channel;
    if (!KVX3DeviceCanDo8KVideo(_boardID))
        return false;
    if (!enable)
        return KVX3WriteField(*this, quadBit(kQuadControl3, 4), 0);
    // The mode is built from the bottom up: quad frames on channels 1 to 4, then quad-quad on both
    // pairs, and the squares bit last, so that bit is set only after the layers under it report
    // success.
    for (uint32_t ch = 0; ch < 4; ++ch)
        if (!SetQuadFrameEnable(true, KVX3Channel(ch)))
            return false;
    if (!SetQuadQuadFrameEnable(true, KVX3_CHANNEL1) || !SetQuadQuadFrameEnable(true, KVX3_CHANNEL3))
        return false;
    return KVX3WriteField(*this, quadBit(kQuadControl3, 4), 1);
}

bool CKVX3Card::GetQuadQuadSquaresEnable(bool& enabled, KVX3Channel channel)
{
    (void)channel;
    if (!KVX3DeviceCanDo8KVideo(_boardID))
        return false;
    // No default is assigned, so on a board without 8K the caller's variable keeps its old value.
    return KVX3ReadFieldAs(*this, quadBit(kQuadControl3, 4), enabled);
}
