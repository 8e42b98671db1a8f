// HDR static metadata conversions and default sets.
#include "kvx3utilshdr.h"

namespace {

// In single precision 1.0 divided by this unit gives 50000, the largest chromaticity code that the
// reverse conversion accepts.
constexpr float kChromaUnit = 0.00002f;
constexpr float kMinLumUnit = 0.0001f;

// NaN fails both comparisons, so it is rejected along with negative values and values above 1.
bool InUnitRange(float v)
{
    return v >= 0.0f && v <= 1.0f;
}

// The quotient is formed in single precision and truncated toward zero.
uint16_t ToChromaRegister(float v)
{
    // Converting a float outside the uint16_t range is undefined, so callers check InUnitRange
    // first. An input of 0.00003 gives 1.5 and is stored as 1.
    return static_cast<uint16_t>(v / kChromaUnit);
}

float FromRegister(uint16_t v, double unit)
{
    // The product is formed in double and rounded once on the way to float: 15635 * 0.00002 gives
    // 0.3127.
    return static_cast<float>(double(v) * unit);
}

} // namespace

bool convertHDRFloatToRegisterValues(const HDRFloatValues& in, HDRRegValues& out)
{
    // Gathering the eight chromaticities lets one loop test them all before the first write to
    // out.
    const float chroma[] = {in.greenPrimaryX, in.greenPrimaryY, in.bluePrimaryX, in.bluePrimaryY,
                            in.redPrimaryX,   in.redPrimaryY,   in.whitePointX,  in.whitePointY};
    for (float v : chroma)
        if (!InUnitRange(v))
            return false;
    // The negated form also rejects NaN. The upper bound is 65535 units of 0.0001, the most a
    // uint16_t can hold.
    if (!(in.minMasteringLuminance >= 0.0f && in.minMasteringLuminance <= 6.5535f))
        return false;
    out.greenPrimaryX = ToChromaRegister(in.greenPrimaryX);
    out.greenPrimaryY = ToChromaRegister(in.greenPrimaryY);
    out.bluePrimaryX = ToChromaRegister(in.bluePrimaryX);
    out.bluePrimaryY = ToChromaRegister(in.bluePrimaryY);
    out.redPrimaryX = ToChromaRegister(in.redPrimaryX);
    out.redPrimaryY = ToChromaRegister(in.redPrimaryY);
    out.whitePointX = ToChromaRegister(in.whitePointX);
    out.whitePointY = ToChromaRegister(in.whitePointY);
    out.maxMasteringLuminance = in.maxMasteringLuminance;
    out.minMasteringLuminance = static_cast<uint16_t>(in.minMasteringLuminance / kMinLumUnit);
    out.maxContentLightLevel = in.maxContentLightLevel;
    out.maxFrameAverageLightLevel = in.maxFrameAverageLightLevel;
    out.electroOpticalTransferFunction = in.electroOpticalTransferFunction;
    out.staticMetadataDescriptorID = in.staticMetadataDescriptorID;
    return true;
}

bool convertHDRRegisterToFloatValues(const HDRRegValues& in, HDRFloatValues& out)
{
    const uint16_t chroma[] = {in.greenPrimaryX, in.greenPrimaryY, in.bluePrimaryX, in.bluePrimaryY,
                               in.redPrimaryX,   in.redPrimaryY,   in.whitePointX,  in.whitePointY};
    // The codes are unsigned, so only the upper bound needs a test.
    for (uint16_t v : chroma)
        if (v > 50000)
            return false;
    out.greenPrimaryX = FromRegister(in.greenPrimaryX, 0.00002);
    out.greenPrimaryY = FromRegister(in.greenPrimaryY, 0.00002);
    out.bluePrimaryX = FromRegister(in.bluePrimaryX, 0.00002);
    out.bluePrimaryY = FromRegister(in.bluePrimaryY, 0.00002);
    out.redPrimaryX = FromRegister(in.redPrimaryX, 0.00002);
    out.redPrimaryY = FromRegister(in.redPrimaryY, 0.00002);
    out.whitePointX = FromRegister(in.whitePointX, 0.00002);
    out.whitePointY = FromRegister(in.whitePointY, 0.00002);
    out.maxMasteringLuminance = in.maxMasteringLuminance;
    // No range test is needed here: each 16-bit code maps into 0.0 to 6.5535, for example 50 to
    // 0.005.
    out.minMasteringLuminance = FromRegister(in.minMasteringLuminance, 0.0001);
    out.maxContentLightLevel = in.maxContentLightLevel;
    out.maxFrameAverageLightLevel = in.maxFrameAverageLightLevel;
    out.electroOpticalTransferFunction = in.electroOpticalTransferFunction;
    out.staticMetadataDescriptorID = in.staticMetadataDescriptorID;
    return true;
}

// BT.2020 primaries, D65 white point, 10000 cd/m2 peak, SMPTE ST 2084 transfer.
void setHDRDefaultsForBT2020(HDRRegValues& v)
{
    // The values are assigned by position, so they depend on the field order of HDRRegValues.
    // Green comes first: 8500 and 39850 stand for 0.170 and 0.797.
    v = HDRRegValues{8500, 39850, 6550, 2300, 35400, 14600, 15635, 16450, 10000, 50, 0, 0, 2, 0};
}

// DCI-P3 primaries, D65 white point, 744 cd/m2 peak, SMPTE ST 2084 transfer.
void setHDRDefaultsForDCIP3(HDRRegValues& v)
{
    // Red is the third pair, 34000 and 16000, or 0.680 and 0.320. The two zeros after the minimum
    // luminance of 50 are the content light levels.
    v = HDRRegValues{13250, 34500, 7500, 3000, 34000, 16000, 15635, 16450, 744, 50, 0, 0, 2, 0};
}
