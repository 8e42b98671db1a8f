// Value types that the card object's operations take or give and that no other unit defines.
// Enumerations that the signal-path units specify in full are declared here with their fixed
// underlying type only; those units complete them.
#ifndef KVX3CARDTYPES_H
#define KVX3CARDTYPES_H

#include "kvx3enums.h"

#include <bitset>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

// ---- Frame stores, mixer, status ---------------------------------------------------------------

enum KVX3VANCDataShiftMode : uint32_t
{
    KVX3_VANCDATA_NORMAL = 0,
    KVX3_VANCDATA_8BITSHIFT_ENABLE = 1,
    KVX3_VANCDATA_INVALID = 2
};

// VPID (SMPTE ST 352) sampling structure, byte 3 bits 0-3.
enum VPIDSampling : uint32_t
{
    VPIDSampling_YUV_422 = 0,
    VPIDSampling_YUV_444 = 1,
    VPIDSampling_GBR_444 = 2,
    VPIDSampling_YUV_420 = 3,
    VPIDSampling_YUVA_4224 = 4,
    VPIDSampling_YUVA_4444 = 5,
    VPIDSampling_GBRA_4444 = 6,
    VPIDSampling_Reserved7 = 7,
    VPIDSampling_YUVD_4224 = 8,
    VPIDSampling_YUVD_4444 = 9,
    VPIDSampling_GBRD_4444 = 10,
    VPIDSampling_ReservedB = 11,
    VPIDSampling_ReservedC = 12,
    VPIDSampling_ReservedD = 13,
    VPIDSampling_ReservedE = 14,
    VPIDSampling_XYZ_444 = 15
};

// VPID bit depth with the range it implies outside HD links.
enum VPIDBitDepth : uint32_t
{
    VPIDBitDepth_10_Full = 0,
    VPIDBitDepth_10 = 1,
    VPIDBitDepth_12 = 2,
    VPIDBitDepth_12_Full = 3
};

// VPID values a frame store's pixel format is tagged with (SMPTE ST 352 fields).
enum KVX3VPIDTransferCharacteristics : uint32_t
{
    KVX3_VPID_TC_SDR_TV = 0,
    KVX3_VPID_TC_HLG = 1,
    KVX3_VPID_TC_PQ = 2,
    KVX3_VPID_TC_Unspecified = 3
};

enum KVX3VPIDColorimetry : uint32_t
{
    KVX3_VPID_Color_Rec709 = 0,
    KVX3_VPID_Color_VANC = 1,
    KVX3_VPID_Color_UHDTV = 2,
    KVX3_VPID_Color_Unknown = 3
};

enum KVX3VPIDLuminance : uint32_t
{
    KVX3_VPID_Luminance_YCbCr = 0,
    KVX3_VPID_Luminance_ICtCp = 1
};

enum KVX3VPIDRGBRange : uint32_t
{
    KVX3_VPID_Range_Narrow = 0,
    KVX3_VPID_Range_Full = 1
};

// A 10-bit YCbCr colour: Cb, Y, Cr.
struct YCbCr10BitPixel
{
    uint16_t cb = 0;
    uint16_t y = 0;
    uint16_t cr = 0;
};

enum KVX3MixerRGBRange : uint32_t
{
    KVX3_MIXER_RGB_RANGE_FULL = 0,
    KVX3_MIXER_RGB_RANGE_SMPTE = 1
};

enum KVX3VideoDACMode : uint32_t
{
    KVX3_VIDEO_DAC_MODE_INVALID = 0xFFFFFFFF
};

// A 4-bit DAC mode code.
enum KVX3WexelVideoDACMode : uint32_t
{
    KVX3_WEXEL_VIDEO_DAC_MODE_INVALID = 0xFFFFFFFF
};

enum KVX3AnalogInputADCMode : uint32_t
{
    KVX3_ANALOG_INPUT_ADC_MODE_INVALID = 0xFFFFFFFF
};

enum KVX3StereoCompressorOutputMode : uint32_t
{
    KVX3_STEREO_COMPRESSOR_OUTPUT_MODE_INVALID = 0xFFFFFFFF
};

enum KVX3DieTempScale : uint32_t
{
    KVX3DieTempScale_Celsius = 0,
    KVX3DieTempScale_Fahrenheit = 1,
    KVX3DieTempScale_Kelvin = 2,
    KVX3DieTempScale_Rankine = 3
};

enum KVX3_RS422_PARITY : uint32_t
{
    KVX3_RS422_NO_PARITY = 0,
    KVX3_RS422_ODD_PARITY = 1,
    KVX3_RS422_EVEN_PARITY = 2,
    KVX3_RS422_PARITY_INVALID = 255
};

enum KVX3_RS422_BAUD_RATE : uint32_t
{
    KVX3_RS422_BAUD_RATE_9600 = 9600,
    KVX3_RS422_BAUD_RATE_19200 = 19200,
    KVX3_RS422_BAUD_RATE_38400 = 38400,
    KVX3_RS422_BAUD_RATE_INVALID = 0xFFFFFFFF
};

// Progress of a firmware update as the driver reports it.
struct SSC_GET_FIRMWARE_PROGRESS_STRUCT
{
    uint32_t totalSize = 0;
    uint32_t progress = 0;
    uint32_t state = 5;
};

// ---- Routing ------------------------------------------------------------------------------------

class CKVX3SignalRouter;
// The source of each input crosspoint.
typedef std::map<KVX3InputCrosspointID, KVX3OutputCrosspointID> KVX3ConnectionMap;
typedef std::set<KVX3InputCrosspointID> KVX3InputXptIDSet;
// Every output each input crosspoint may be connected to (the route ROM).
typedef std::multimap<KVX3InputCrosspointID, KVX3OutputCrosspointID> KVX3PossibleConnections;

// ---- Signal-path controls (completed by their own units) ----------------------------------------

enum KVX3LUTControlSelect : uint32_t;
enum KVX3LUTPlaneSelect : uint32_t;
enum KVX3ColorCorrectionHostAccessBank : uint32_t;
enum KVX3LutType : uint32_t;
enum KVX3LutBitDepth : uint32_t;
enum KVX3ColorSpaceMatrixType : uint32_t;
enum KVX3_CSC_RGB_Range : uint32_t;
enum KVX3ColorSpaceMethod : uint32_t;
enum KVX3HDMIOut3DMode : uint32_t;
enum KVX3HDMISampleStructure : uint32_t;
enum KVX3WEXELHDMIColorSpace : uint32_t;
enum KVX3HDMIV2Mode : uint32_t;
enum KVX3HDMIColorimetry : uint32_t;
enum KVX3EncodedAudioMode : uint32_t;
enum KVX3AudioLevel : uint32_t;
enum KVX3AudioMixerInput : uint32_t;
enum KVX3AudioMixerChannel : uint32_t;
enum KVX3AnalogAudioIO : uint32_t;
struct ColorSpaceConverterCustomCoefficients;

typedef std::set<KVX3AudioChannelPair> KVX3AudioChannelPairs;
// One flag a channel: set means muted.
typedef std::bitset<16> KVX3AudioChannelsMuted16;
typedef std::vector<uint32_t> KVX3AudioLevels;
typedef std::set<uint8_t> KVX3DIDSet;

#endif // KVX3CARDTYPES_H
