/*
 * Packs the settings of an enhanced converter into a channel's register block and unpacks them
 * again. Setters only change host memory; SendToHardware turns the fields into 17 words and writes
 * them as one batch, and GetFromHardware reads the same 17 words and decodes them. Both first pass
 * EnhCanReach, whose range check also keeps the register table lookup in bounds. The word offsets,
 * masks and scales below serve both directions, so a layout change must be made in packing and
 * unpacking together.
 */
#include "kvx3enhancedcsc.h"

#include <cmath>

#include "kvx3card.h"
#include "kvx3devicefeatures.h"

namespace {

// Word offsets inside a channel's block.
enum : uint32_t
{
    kEnhModeWord = 0,
    kEnhPreOffsets01 = 1,
    kEnhPreOffset2 = 2,
    // Coefficients start at word 3 and the next field is word 12, which leaves room for nine
    // words.
    kEnhCoefficients = 3,
    kEnhPostOffsets34 = 12,
    kEnhPostOffset5 = 13,
    kEnhKeyMode = 14,
    kEnhKeyOffsets = 15,
    kEnhKeyGain = 16,
};

// Fields of the mode word and the key-mode word.
constexpr uint32_t kEnhInputFormatMask = 0x3, kEnhInputFormatShift = 0;
constexpr uint32_t kEnhOutputFormatMask = 0x30, kEnhOutputFormatShift = 4;
constexpr uint32_t kEnhEdgeMask = 0x300, kEnhEdgeShift = 8;
constexpr uint32_t kEnhFilterMask = 0x3000, kEnhFilterShift = 12;
// Union of the four fields, 0x3333. SendToHardware clears just these bits, so the others survive a
// write.
constexpr uint32_t kEnhModeFieldsMask = kEnhInputFormatMask | kEnhOutputFormatMask | kEnhEdgeMask | kEnhFilterMask;
constexpr uint32_t kEnhKeySourceMask = 0x3;
constexpr uint32_t kEnhKeyRangeMask = 0x10, kEnhKeyRangeShift = 4;

// 2^24, so 1.0 becomes 0x01000000 and the range runs from -128 to just under 128.
constexpr double kEnhCoefficientScale = 16777216.0;  // signed 8.24
constexpr double kEnhKeyGainScale = 4096.0;          // unsigned 20.12

// value x scale cut toward zero, held to [low, high]; NaN gives 0.
double EnhFixedPoint(double value, double scale, double low, double high)
{
    const double scaled = std::trunc(value * scale);
    // NaN compares false with both limits and would fall through to an integer cast, which is
    // undefined for NaN. Infinities are caught by the limits instead.
    if (std::isnan(scaled))
        return 0.0;
    if (scaled < low)
        return low;
    if (scaled > high)
        return high;
    return scaled;
}

uint32_t EnhSigned824(double value)
{
    // Goes through int32_t because casting a negative double straight to uint32_t is undefined.
    // For example, -1.0 gives -16777216, stored as 0xFF000000.
    return uint32_t(int32_t(EnhFixedPoint(value, kEnhCoefficientScale, -2147483648.0, 2147483647.0)));
}

uint32_t EnhUnsigned2012(double value)
{
    // A gain of 1.0 gives 4096 (0x1000); a negative gain is held at 0.
    return uint32_t(EnhFixedPoint(value, kEnhKeyGainScale, 0.0, 4294967295.0));
}

uint32_t EnhHalves(int16_t low, int16_t high)
{
    // Narrowing to uint16_t first stops a negative low half from filling the upper bits: low -1
    // with high 2 gives 0x0002FFFF.
    return uint32_t(uint16_t(low)) | (uint32_t(uint16_t(high)) << 16);
}

uint32_t EnhSignExtended(int16_t value)
{
    return uint32_t(int32_t(value));
}

template <typename T>
bool EnhSetField(T& field, T value, uint32_t limit)
{
    // The limit is the enumeration's invalid member, so the limit itself is refused too. The
    // unsigned comparison covers out-of-range casts.
    if (uint32_t(value) >= limit)
        return false;
    field = value;
    return true;
}

// The guards both transfers share: the model's converter, an open card, a channel it has.
bool EnhCanReach(CKVX3Card& card, KVX3Channel channel)
{
    const KVX3DeviceID id = card.GetDeviceID();
    // The last test looks at the full 32-bit value: channel 0x10000 cuts to 0 as uint16_t and
    // would pass the test before it.
    return KVX3DeviceCanDoEnhancedCSC(id) && card.IsOpen() && uint16_t(channel) < KVX3DeviceGetNumCSCs(id) &&
           uint32_t(channel) < 8;
}

}  // namespace

// Starts as a pass-through: same format in and out, identity matrix, zero key offsets and unit key
// gain.
CKVX3EnhancedCSC::CKVX3EnhancedCSC()
    : mInputPixelFormat(KVX3_EnhCSC_PixelFormat_RGB444),
      mOutputPixelFormat(KVX3_EnhCSC_PixelFormat_RGB444),
      mChromaFilterSelect(KVX3_EnhCSC_ChromaFilter_Full),
      mChromaEdgeControl(KVX3_EnhCSC_ChromaEdge_Black),
      mKeySource(KVX3_EnhCSC_KeySource_KeyInput),
      mKeyOutputRange(KVX3_EnhCSC_KeyOutputRange_Full),
      mKeyInputOffset(0),
      mKeyOutputOffset(0),
      mKeyGain(1.0),
      mMatrix(KVX3_MatrixType_Identity)
{
}

CKVX3EnhancedCSC::~CKVX3EnhancedCSC() = default;

bool CKVX3EnhancedCSC::SetInputPixelFormat(KVX3EnhancedCSCPixelFormat format)
{
    return EnhSetField(mInputPixelFormat, format, KVX3_EnhCSC_PixelFormat_Invalid);
}

bool CKVX3EnhancedCSC::SetOutputPixelFormat(KVX3EnhancedCSCPixelFormat format)
{
    return EnhSetField(mOutputPixelFormat, format, KVX3_EnhCSC_PixelFormat_Invalid);
}

bool CKVX3EnhancedCSC::SetChromaFilterSelect(KVX3EnhancedCSCChromaFilterSelect select)
{
    return EnhSetField(mChromaFilterSelect, select, KVX3_EnhCSC_ChromaFilter_Invalid);
}

bool CKVX3EnhancedCSC::SetChromaEdgeControl(KVX3EnhancedCSCChromaEdgeControl control)
{
    return EnhSetField(mChromaEdgeControl, control, KVX3_EnhCSC_ChromaEdge_Invalid);
}

bool CKVX3EnhancedCSC::SetKeySource(KVX3EnhancedCSCKeySource source)
{
    return EnhSetField(mKeySource, source, KVX3_EnhCSC_KeySource_Invalid);
}

bool CKVX3EnhancedCSC::SetKeyOutputRange(KVX3EnhancedCSCKeyOutputRange range)
{
    return EnhSetField(mKeyOutputRange, range, KVX3_EnhCSC_KeyOutputRange_Invalid);
}

bool CKVX3EnhancedCSC::SetKeyInputOffset(int16_t offset)
{
    mKeyInputOffset = offset;
    return true;
}

bool CKVX3EnhancedCSC::SetKeyOutputOffset(uint16_t offset)
{
    mKeyOutputOffset = offset;
    return true;
}

bool CKVX3EnhancedCSC::SetKeyGain(double gain)
{
    // Stored as given; range limits and the NaN rule apply only when SendToHardware converts it,
    // so GetKeyGain can differ from what the register holds.
    mKeyGain = gain;
    return true;
}

bool CKVX3EnhancedCSC::SendToHardware(CKVX3Card& card, KVX3Channel channel) const
{
    if (!EnhCanReach(card, channel))
        return false;
    const uint32_t base = gChannelToEnhancedCSCRegNum[channel];
    uint32_t mode = 0;
    // The mode word is read first because its bits outside the four fields must be written back
    // unchanged.
    if (!card.ReadRegister(base, mode))
        return false;

    uint32_t words[kBlockRegisters] = {};
    // Input 1, output 2, edge 1 and filter 2 together add 0x2121 to the preserved bits.
    words[kEnhModeWord] = (mode & ~kEnhModeFieldsMask) |
                          ((uint32_t(mInputPixelFormat) << kEnhInputFormatShift) & kEnhInputFormatMask) |
                          ((uint32_t(mOutputPixelFormat) << kEnhOutputFormatShift) & kEnhOutputFormatMask) |
                          ((uint32_t(mChromaEdgeControl) << kEnhEdgeShift) & kEnhEdgeMask) |
                          ((uint32_t(mChromaFilterSelect) << kEnhFilterShift) & kEnhFilterMask);
    const auto offset = [this](uint32_t i) { return mMatrix.GetOffset(KVX3CSCOffset(i)); };
    words[kEnhPreOffsets01] = EnhHalves(offset(0), offset(1));
    words[kEnhPreOffset2] = EnhSignExtended(offset(2));
    for (uint32_t i = 0; i < KVX3_CSCCoeffCount; ++i)
        words[kEnhCoefficients + i] = EnhSigned824(mMatrix.GetCoefficient(KVX3CSCCoeff(i)));
    words[kEnhPostOffsets34] = EnhHalves(offset(3), offset(4));
    words[kEnhPostOffset5] = EnhSignExtended(offset(5));
    // Built from zero, unlike the mode word, so bits outside the two key fields are written as 0.
    words[kEnhKeyMode] = (uint32_t(mKeySource) & kEnhKeySourceMask) |
                         ((uint32_t(mKeyOutputRange) << kEnhKeyRangeShift) & kEnhKeyRangeMask);
    // Input offset in the low half, output offset in the high half: -1 and 64 give 0x0040FFFF.
    words[kEnhKeyOffsets] = uint32_t(uint16_t(mKeyInputOffset)) | (uint32_t(mKeyOutputOffset) << 16);
    words[kEnhKeyGain] = EnhUnsigned2012(mKeyGain);

    KVX3RegisterWrites writes;
    writes.reserve(kBlockRegisters);
    for (uint32_t i = 0; i < kBlockRegisters; ++i)
        writes.emplace_back(base + i, words[i]);
    return card.WriteRegisters(writes);
}

bool CKVX3EnhancedCSC::GetFromHardware(CKVX3Card& card, KVX3Channel channel)
{
    if (!EnhCanReach(card, channel))
        return false;
    const uint32_t base = gChannelToEnhancedCSCRegNum[channel];
    KVX3RegisterReads reads;
    reads.reserve(kBlockRegisters);
    for (uint32_t i = 0; i < kBlockRegisters; ++i)
        reads.emplace_back(base + i, 0);
    // The size is checked as well because the loop below indexes all 17 entries.
    if (!card.ReadRegisters(reads) || reads.size() != kBlockRegisters)
        return false;
    uint32_t words[kBlockRegisters];
    for (uint32_t i = 0; i < kBlockRegisters; ++i)
    {
        const KVX3RegInfo& r = reads[i];
        // The driver marks a register it could not read with a record of four 0xFFFFFFFF words.
        if (r.registerNumber != base + i)
            return false;
        words[i] = r.registerValue;
    }

    // Members change only from here on, after all 17 words have been verified; that order keeps
    // the object intact on failure.
    const uint32_t mode = words[kEnhModeWord];
    mInputPixelFormat = KVX3EnhancedCSCPixelFormat((mode & kEnhInputFormatMask) >> kEnhInputFormatShift);
    mOutputPixelFormat = KVX3EnhancedCSCPixelFormat((mode & kEnhOutputFormatMask) >> kEnhOutputFormatShift);
    mChromaEdgeControl = KVX3EnhancedCSCChromaEdgeControl((mode & kEnhEdgeMask) >> kEnhEdgeShift);
    mChromaFilterSelect = KVX3EnhancedCSCChromaFilterSelect((mode & kEnhFilterMask) >> kEnhFilterShift);
    // Keeps the low 16 bits and restores their sign, so callers shift the word right by 16 to
    // reach an upper half.
    const auto setOffset = [this](uint32_t i, uint32_t half) { mMatrix.SetOffset(KVX3CSCOffset(i), int16_t(uint16_t(half))); };
    setOffset(0, words[kEnhPreOffsets01]);
    setOffset(1, words[kEnhPreOffsets01] >> 16);
    setOffset(2, words[kEnhPreOffset2]);
    // The int32_t cast brings back the sign: 0xFF000000 becomes -1.0. The division is exact, so
    // sending the value again yields the same word.
    for (uint32_t i = 0; i < KVX3_CSCCoeffCount; ++i)
        mMatrix.SetCoefficient(KVX3CSCCoeff(i), double(int32_t(words[kEnhCoefficients + i])) / kEnhCoefficientScale);
    setOffset(3, words[kEnhPostOffsets34]);
    setOffset(4, words[kEnhPostOffsets34] >> 16);
    setOffset(5, words[kEnhPostOffset5]);
    mKeySource = KVX3EnhancedCSCKeySource(words[kEnhKeyMode] & kEnhKeySourceMask);
    mKeyOutputRange = KVX3EnhancedCSCKeyOutputRange((words[kEnhKeyMode] & kEnhKeyRangeMask) >> kEnhKeyRangeShift);
    mKeyInputOffset = int16_t(uint16_t(words[kEnhKeyOffsets]));
    mKeyOutputOffset = uint16_t(words[kEnhKeyOffsets] >> 16);
    mKeyGain = double(words[kEnhKeyGain]) / kEnhKeyGainScale;
    return true;
}
