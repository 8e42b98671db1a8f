// Bit fields of the driver-held HDMI status words: the HDMI input info words
// (kVRegHDMIInAviInfo1/2, kVRegHDMIInDrmInfo1/2) and the HDMI output status word
// (kVRegHDMIOutStatus1). Masks and shifts, not register numbers. The output constants are
// spelled HDMOut.
#ifndef KVX3VIRTUALREGISTERFIELDS_H
#define KVX3VIRTUALREGISTERFIELDS_H

#include <cstdint>

enum KVX3VirtualRegisterField : uint32_t
{
    // AVI info words: colorimetry and the Dolby Vision flag.
    kVRegMaskHDMIInColorimetry = 0xF,
    kVRegShiftHDMIInColorimetry = 0,
    kVRegMaskHDMIInDolbyVision = 0x10,
    kVRegShiftHDMIInDolbyVision = 4,
    // DRM info words: present, EOTF and static metadata identifier.
    kVRegMaskHDMIInPresent = 0x1,
    kVRegShiftHDMIInPresent = 0,
    kVRegMaskHDMIInEOTF = 0xF00,
    kVRegShiftHDMIInEOTF = 8,
    kVRegMaskHDMIInMetadataID = 0xF000,
    kVRegShiftHDMIInMetadataID = 12,
    // Output status word; a frame rate of zero means the output is not enabled.
    kVRegMaskHDMOutVideoStandard = 0xF,
    kVRegShiftHDMOutVideoStandard = 0,
    kVRegMaskHDMOutVideoFrameRate = 0xF0,
    kVRegShiftHDMOutVideoFrameRate = 4,
    kVRegMaskHDMOutBitDepth = 0xF00,
    kVRegShiftHDMOutBitDepth = 8,
    kVRegMaskHDMOutColorRGB = 0x1000,
    kVRegShiftHDMOutColorRGB = 12,
    kVRegMaskHDMOutRangeFull = 0x2000,
    kVRegShiftHDMOutRangeFull = 13,
    kVRegMaskHDMOutPixel420 = 0x4000,
    kVRegShiftHDMOutPixel420 = 14,
    kVRegMaskHDMOutProtocol = 0x8000,
    kVRegShiftHDMOutProtocol = 15,
    kVRegMaskHDMOutAudioFormat = 0xF0000,
    kVRegShiftHDMOutAudioFormat = 16,
    kVRegMaskHDMOutAudioRate = 0xF00000,
    kVRegShiftHDMOutAudioRate = 20,
    kVRegMaskHDMOutAudioChannels = 0xF000000,
    kVRegShiftHDMOutAudioChannels = 24
};

#endif // KVX3VIRTUALREGISTERFIELDS_H
