// Colour-space converter controls: the control bits and custom coefficients of each
// converter's coefficient registers, and the converter method in its enhanced mode word.
#include "kvx3csclut.h"

#include "kvx3card.h"
#include "kvx3devicefeatures.h"
#include "kvx3regfield.h"

namespace {

// Each converter owns five consecutive registers, one per coefficient pair: channel 1 uses 142-146
// and channel 5 uses 347-351. The first two also carry control bits above the coefficients.
constexpr KVX3ChannelRegTable gChannelToCSCoeff12RegNum = {142, 147, 291, 296, 347, 460, 465, 470, 0};
constexpr KVX3ChannelRegTable gChannelToCSCoeff34RegNum = {143, 148, 292, 297, 348, 461, 466, 471, 0};
constexpr KVX3ChannelRegTable gChannelToCSCoeff56RegNum = {144, 149, 293, 298, 349, 462, 467, 472, 0};
constexpr KVX3ChannelRegTable gChannelToCSCoeff78RegNum = {145, 150, 294, 299, 350, 463, 468, 473, 0};
constexpr KVX3ChannelRegTable gChannelToCSCoeff910RegNum = {146, 151, 295, 300, 351, 464, 469, 474, 0};
// The order matters, because the copy loops take the table at index p for array elements 2p and 2p
// + 1.
constexpr const KVX3ChannelRegTable* kCoefficientRegs[5] = {&gChannelToCSCoeff12RegNum, &gChannelToCSCoeff34RegNum,
                                                            &gChannelToCSCoeff56RegNum, &gChannelToCSCoeff78RegNum,
                                                            &gChannelToCSCoeff910RegNum};

// The enhanced block of converter c starts at 5120 + 64 c; its first word holds the method.
constexpr uint32_t kEnhancedCSCBase = 5120;
// Channel value 4, the first converter of the second group, has its method word at 5120 + 4 x 64 =
// 5376.
constexpr uint32_t kEnhancedCSCStride = 64;
// The method codes are kept in place at bits 28-29, so reads and writes of this word use a shift
// of 0 and compare against the unshifted constants.
constexpr uint32_t kMethodMask = 0x30000000;
constexpr uint32_t kMethodEnhanced = 0x20000000;
constexpr uint32_t kMethodEnhanced4K = 0x30000000;

// The field layouts of one coefficient pair: n in the low half, n + 1 in the high half.
struct CoefficientPairLayout
{
    // The masks are in register position; the shifts bring a field down to bit 0.
    uint32_t lowMask, lowShift, highMask, highShift;
};
// Two 11-bit fields: coefficients 0x123 and 0x456 share a word as 0x04560123.
constexpr CoefficientPairLayout k10BitPair = {0x7FF, 0, 0x7FF0000, 16};
// Two 13-bit fields, in bits 0-12 and 14-26. Both layouts end at bit 26, below the control bits
// 28-31 of these registers.
constexpr CoefficientPairLayout k12BitPair = {0x1FFF, 0, 0x7FFC000, 14};

// Field in the first coefficient register of a channel, which also holds sync fail (bit 28), alpha
// from key (29), matrix select (30) and custom coefficients (31). The channel indexes a table, so
// callers check it first.
KVX3RegField coeff12(KVX3Channel channel, uint32_t mask, uint32_t shift)
{
    return {gChannelToCSCoeff12RegNum[channel], mask, shift};
}

uint32_t modeWord(uint32_t channel)
{
    return kEnhancedCSCBase + kEnhancedCSCStride * channel;
}

// A model without converters has no method to set or report, and both method calls fail on it.
bool hasConverters(CKVX3Card& card)
{
    return KVX3DeviceGetNumCSCs(card.GetDeviceID()) != 0;
}

// A 13-bit coefficient keeps its upper 11 bits where the 10-bit form keeps its coefficient and
// its lowest 2 bits in bits 11-12.
uint32_t packLow12(uint32_t v)
{
    // For example 0x1235 has low bits 1 and upper part 0x48D, giving 0x800 | 0x48D = 0xC8D. The
    // input must fit in 13 bits, or its upper part would run into bits 11-12.
    return ((v & 3) << 11) | (v >> 2);
}

uint32_t unpackLow12(uint32_t field)
{
    // Exact inverse of packLow12: 0xC8D gives 0x48D x 4 + 1 = 0x1235.
    return ((field & 0x7FF) << 2) | ((field >> 11) & 3);
}

// Shared by the 10-bit and 12-bit setters, which differ in layout and in how the low coefficient
// is packed. The high coefficient of a pair is passed unchanged in both forms.
bool writeCoefficients(CKVX3Card& card, const ColorSpaceConverterCustomCoefficients& c, KVX3Channel channel,
                       const CoefficientPairLayout& layout, uint32_t (*packLow)(uint32_t))
{
    if (!KVX3ChannelIsValid(channel))
        return false;
    for (int pair = 0; pair < 5; ++pair)
    {
        const uint32_t reg = (*kCoefficientRegs[pair])[channel];
        // A failure stops the loop, so the pairs before it are already in the registers and the
        // converter may hold a mix of old and new coefficients.
        if (!card.WriteRegister(reg, packLow(c.coefficient[2 * pair]), layout.lowMask, layout.lowShift) ||
            !card.WriteRegister(reg, c.coefficient[2 * pair + 1], layout.highMask, layout.highShift))
            return false;
    }
    return true;
}

// Mirror of writeCoefficients. On failure the pairs read so far have already replaced the caller's
// values.
bool readCoefficients(CKVX3Card& card, ColorSpaceConverterCustomCoefficients& c, KVX3Channel channel,
                      const CoefficientPairLayout& layout, uint32_t (*unpackLow)(uint32_t))
{
    if (!KVX3ChannelIsValid(channel))
        return false;
    for (int pair = 0; pair < 5; ++pair)
    {
        const uint32_t reg = (*kCoefficientRegs[pair])[channel];
        uint32_t field = 0;
        if (!card.ReadRegister(reg, field, layout.lowMask, layout.lowShift))
            return false;
        c.coefficient[2 * pair] = unpackLow(field);
        if (!card.ReadRegister(reg, c.coefficient[2 * pair + 1], layout.highMask, layout.highShift))
            return false;
    }
    return true;
}

// Stands in for the packing step in the 10-bit form, whose low coefficient needs no rearranging.
uint32_t asIs(uint32_t v)
{
    return v;
}

}  // namespace

bool CKVX3Card::SetColorSpaceMatrixSelect(KVX3ColorSpaceMatrixType type, KVX3Channel channel)
{
    return !IS_CHANNEL_INVALID(channel) && KVX3WriteField(*this, coeff12(channel, 0x40000000, 30), uint32_t(type));
}

bool CKVX3Card::GetColorSpaceMatrixSelect(KVX3ColorSpaceMatrixType& type, KVX3Channel channel)
{
    return !IS_CHANNEL_INVALID(channel) && KVX3ReadFieldAs(*this, coeff12(channel, 0x40000000, 30), type);
}

bool CKVX3Card::SetColorSpaceRGBBlackRange(KVX3_CSC_RGB_Range range, KVX3Channel channel)
{
    // The limit keeps KVX3_CSC_RGB_RANGE_INVALID out of a field of one bit. This flag lives in the
    // register of coefficients 3 and 4, not in the first one.
    return !IS_CHANNEL_INVALID(channel) && uint32_t(range) <= 1 &&
           KVX3WriteField(*this, {gChannelToCSCoeff34RegNum[channel], 0x80000000, 31}, range);
}

bool CKVX3Card::GetColorSpaceRGBBlackRange(KVX3_CSC_RGB_Range& range, KVX3Channel channel)
{
    // Set before the checks, so a bad channel leaves the caller with the invalid marker and not a
    // stale range.
    range = KVX3_CSC_RGB_RANGE_INVALID;
    return !IS_CHANNEL_INVALID(channel) &&
           KVX3ReadFieldAs(*this, {gChannelToCSCoeff34RegNum[channel], 0x80000000, 31}, range);
}

// Selects between custom and built-in coefficients but does not load any; the values go in through
// the SetColorSpaceCustomCoefficients methods.
bool CKVX3Card::SetColorSpaceUseCustomCoefficient(uint32_t useCustom, KVX3Channel channel)
{
    return !IS_CHANNEL_INVALID(channel) && KVX3WriteField(*this, coeff12(channel, 0x80000000, 31), useCustom);
}

bool CKVX3Card::GetColorSpaceUseCustomCoefficient(uint32_t& useCustom, KVX3Channel channel)
{
    return !IS_CHANNEL_INVALID(channel) && KVX3ReadField(*this, coeff12(channel, 0x80000000, 31), useCustom);
}

bool CKVX3Card::SetColorSpaceMakeAlphaFromKey(bool makeAlpha, KVX3Channel channel)
{
    return !IS_CHANNEL_INVALID(channel) && KVX3WriteField(*this, coeff12(channel, 0x20000000, 29), makeAlpha ? 1 : 0);
}

bool CKVX3Card::GetColorSpaceMakeAlphaFromKey(uint32_t& makeAlpha, KVX3Channel channel)
{
    return !IS_CHANNEL_INVALID(channel) && KVX3ReadField(*this, coeff12(channel, 0x20000000, 29), makeAlpha);
}

bool CKVX3Card::GetColorSpaceVideoKeySyncFail(bool& syncFail, KVX3Channel channel)
{
    uint32_t bit = 0;
    const bool ok = !IS_CHANNEL_INVALID(channel) && KVX3ReadField(*this, coeff12(channel, 0x10000000, 28), bit);
    // A failed read also gives false here, so the return value is needed to tell it from a good
    // sync.
    syncFail = ok && bit == 1;
    return ok;
}

// The 4K method is set on the first converter of a group of four and holds for the group.
bool CKVX3Card::SetColorSpaceMethod(KVX3ColorSpaceMethod method, KVX3Channel channel)
{
    if (IS_CHANNEL_INVALID(channel) || !hasConverters(*this))
        return false;
    // Models without the enhanced converter have nothing to switch: the basic method is accepted
    // without a register write and the others are refused.
    if (!KVX3DeviceCanDoEnhancedCSC(GetDeviceID()))
        return method == KVX3_CSC_METHOD_BASIC;
    uint32_t field = 0;
    switch (method)
    {
    case KVX3_CSC_METHOD_BASIC:
        field = 0;
        break;
    case KVX3_CSC_METHOD_ENHANCED:
        field = kMethodEnhanced;
        break;
    case KVX3_CSC_METHOD_ENHANCED_4K:
        if (channel != KVX3_CHANNEL1 && channel != KVX3_CHANNEL5)
            return false;
        field = kMethodEnhanced4K;
        break;
    // KVX3_CSC_METHOD_NONE is a result of the getter and cannot be set.
    default:
        return false;
    }
    return WriteRegister(modeWord(channel), field, kMethodMask, 0);
}

// Works from the general to the particular: no converter, basic-only model, 4K on the group, then
// the converter's own word. The method is preset at each stage, so after a failed register read it
// holds BASIC and the return value is false.
bool CKVX3Card::GetColorSpaceMethod(KVX3ColorSpaceMethod& method, KVX3Channel channel)
{
    method = KVX3_CSC_METHOD_NONE;
    if (IS_CHANNEL_INVALID(channel) || !hasConverters(*this))
        return false;
    method = KVX3_CSC_METHOD_BASIC;
    if (!KVX3DeviceCanDoEnhancedCSC(GetDeviceID()))
        return true;
    uint32_t value = 0;
    // The 4K code is stored in the first converter of each group, so channel value 6 must look at
    // the word of channel value 4 before its own.
    if (!ReadRegister(modeWord(channel < 4 ? 0 : 4), value, kMethodMask, 0))
        return false;
    if (value == kMethodEnhanced4K)
    {
        method = KVX3_CSC_METHOD_ENHANCED_4K;
        return true;
    }
    // The group is not in 4K mode, so the converter's own word decides.
    if (!ReadRegister(modeWord(channel), value, kMethodMask, 0))
        return false;
    if (value & kMethodEnhanced)
        method = KVX3_CSC_METHOD_ENHANCED;
    return true;
}

// Drops the success flag: a bad channel or a model without converters gives NONE, while a failed
// read gives BASIC.
KVX3ColorSpaceMethod CKVX3Card::GetColorSpaceMethod(KVX3Channel channel)
{
    KVX3ColorSpaceMethod method = KVX3_CSC_METHOD_NONE;
    GetColorSpaceMethod(method, channel);
    return method;
}

// The 10-bit and 12-bit forms use the same registers with different layouts, so coefficients must
// be read back in the form they were written in.
bool CKVX3Card::SetColorSpaceCustomCoefficients(const ColorSpaceConverterCustomCoefficients& coefficients,
                                                KVX3Channel channel)
{
    return !IS_CHANNEL_INVALID(channel) && writeCoefficients(*this, coefficients, channel, k10BitPair, asIs);
}

bool CKVX3Card::GetColorSpaceCustomCoefficients(ColorSpaceConverterCustomCoefficients& coefficients,
                                                KVX3Channel channel)
{
    return !IS_CHANNEL_INVALID(channel) && readCoefficients(*this, coefficients, channel, k10BitPair, asIs);
}

// Expects 13-bit codes; the low coefficient of each pair is rearranged by packLow12.
bool CKVX3Card::SetColorSpaceCustomCoefficients12Bit(const ColorSpaceConverterCustomCoefficients& coefficients,
                                                     KVX3Channel channel)
{
    return !IS_CHANNEL_INVALID(channel) && writeCoefficients(*this, coefficients, channel, k12BitPair, packLow12);
}

bool CKVX3Card::GetColorSpaceCustomCoefficients12Bit(ColorSpaceConverterCustomCoefficients& coefficients,
                                                     KVX3Channel channel)
{
    return !IS_CHANNEL_INVALID(channel) && readCoefficients(*this, coefficients, channel, k12BitPair, unpackLow12);
}
