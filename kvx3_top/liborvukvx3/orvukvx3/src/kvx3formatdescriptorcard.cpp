// The card's raster sizes of the running format: a 10-bit YCbCr descriptor of the channel's
// standard and VANC mode.
#include "kvx3card.h"

#include "kvx3formatdescriptor.h"

// Answers for channel 1 alone; lines stays 0 when its standard or VANC mode cannot be read.
bool CKVX3Card::GetNumberActiveLines(uint32_t& lines)
{
    lines = 0;
    KVX3Standard standard = KVX3_STANDARD_INVALID;
    KVX3VANCMode vanc = KVX3_VANCMODE_INVALID;
    if (!GetStandard(standard, KVX3_CHANNEL1) || !GetVANCMode(vanc, KVX3_CHANNEL1))
        return false;
    lines = KVX3FormatDescriptor(standard, KVX3_FBF_10BIT_YCBCR, vanc).GetRasterHeight();
    // Two good reads are not enough: a raster height of 0 also counts as failure.
    return lines != 0;
}

bool CKVX3Card::GetActiveFrameDimensions(KVX3FrameDimensions& dimensions, KVX3Channel channel)
{
    // Cleared before any test, so a failed call leaves no earlier size behind.
    dimensions = KVX3FrameDimensions();
    KVX3Standard standard = KVX3_STANDARD_INVALID;
    KVX3VANCMode vanc = KVX3_VANCMODE_INVALID;
    if (!IsXilinxProgrammed() || !GetStandard(standard, channel) || !GetVANCMode(vanc, channel))
        return false;
    const KVX3FormatDescriptor fd(standard, KVX3_FBF_10BIT_YCBCR, vanc);
    dimensions = KVX3FrameDimensions(fd.GetRasterWidth(), fd.GetRasterHeight());
    return dimensions.GetWidth() != 0 && dimensions.GetHeight() != 0;
}

KVX3FrameDimensions CKVX3Card::GetActiveFrameDimensions(KVX3Channel channel)
{
    KVX3FrameDimensions dimensions;
    // The result is dropped here, so a caller learns of failure only from the width and height
    // returned.
    GetActiveFrameDimensions(dimensions, channel);
    return dimensions;
}
