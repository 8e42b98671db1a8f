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

// Colorimetry code of the AVI InfoFrame an HDMI receiver last saw (a four-bit field).
enum KVX3HDMIColorimetry : uint32_t
{
    KVX3_HDMIColorimetryNoData = 0,
    KVX3_HDMIColorimetryMax = 15
};

// HDMI input registers. A model with one input reports in registers 126 (status) and 127
// (control); a model with several in a pair per input (inputs 1-4). False, with `reg` 0, for
// no inputs or a channel not below the input count.
bool KVX3HDMIInputRegister(uint32_t numInputs, uint32_t channel, bool control, uint32_t& reg);

// Lock of an input status word: bit 0, or bits 0 and 1 on the device whose receiver reports
// lock in two bits.
bool KVX3HDMIInputLocked(uint32_t deviceID, uint32_t status);

#endif // KVX3HDMI_H
