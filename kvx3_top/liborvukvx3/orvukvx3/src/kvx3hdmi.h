// Enumerations of the HDMI transmitter's video configuration; the card's HDMI output
// operations (CKVX3Card) take and give them.
#ifndef KVX3HDMI_H
#define KVX3HDMI_H

#include <cstdint>

// 3D structure signalled with the output (a four-bit field).
enum KVX3HDMIOut3DMode : uint32_t
{
    KVX3_HDMIOut3DFramePacking = 0,
    KVX3_HDMIOut3DFieldAlternative = 1,
    KVX3_HDMIOut3DLineAlternative = 2,
    KVX3_HDMIOut3DSideBySideFull = 3,
    KVX3_HDMIOut3DTopAndBottom = 6,
    KVX3_HDMIOut3DSideBySideHalf = 8,
    KVX3_HDMIOut3DModeMax = 15
};

enum KVX3HDMISampleStructure : uint32_t
{
    KVX3_HDMISampleStructure0 = 0,
    KVX3_HDMISampleStructure1 = 1,
    KVX3_HDMISampleStructure2 = 2,
    KVX3_INVALID_HDMI_SAMPLE_STRUCTURE = 3
};

// The transmitter's raw colour-space bit.
enum KVX3WEXELHDMIColorSpace : uint32_t
{
    KVX3_WEXELHDMIColorSpaceYCbCr = 0,
    KVX3_WEXELHDMIColorSpaceRGB = 1
};

// Rasteriser mode of HDMI 2 transmitters (a two-bit field).
enum KVX3HDMIV2Mode : uint32_t
{
    KVX3_HDMIV2Mode0 = 0,
    KVX3_HDMIV2Mode1 = 1,
    KVX3_HDMIV2Mode2 = 2,
    KVX3_HDMIV2Mode3 = 3,
    KVX3_INVALID_HDMI_V2_MODE = 4
};

#endif // KVX3HDMI_H
