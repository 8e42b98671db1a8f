// Enumerations of the device library: models, video formats and their parts, pixel formats,
// channels and the numbered things of a channel, signal routing, audio and diagnostics.
// Every enumeration has a fixed 32-bit underlying type, so any 32-bit value is a defined value
// that the lookup functions can answer for (usually with the enumeration's invalid member).
#ifndef KVX3ENUMS_H
#define KVX3ENUMS_H

#include <cstdint>

// ---- Models ---------------------------------------------------------------------------------

// The 32-bit model ID that the board reports in its board-ID register.
enum KVX3DeviceID : uint32_t
{
    // VE models follow the 3DLUT model in sequence, VEn being this value plus n. The digits are
    // hexadecimal, so VE6 ends in 0A.
    DEVICE_ID_PEXA5_3DLUT = 0x10798404,
    DEVICE_ID_PEXA5_VE1 = 0x10798405,
    DEVICE_ID_PEXA5_VE2 = 0x10798406,
    DEVICE_ID_PEXA5_VE3 = 0x10798407,
    DEVICE_ID_PEXA5_VE4 = 0x10798408,
    DEVICE_ID_PEXA5_VE5 = 0x10798409,
    DEVICE_ID_PEXA5_VE6 = 0x1079840A,
    DEVICE_ID_PEXA5_VE7 = 0x1079840B,
    // Same pattern as the PEXA5 group: VEn is 0x10922400 plus n.
    DEVICE_ID_TAVO_3DLUT = 0x10922400,
    DEVICE_ID_TAVO_VE1 = 0x10922401,
    DEVICE_ID_TAVO_VE2 = 0x10922402,
    DEVICE_ID_TAVO_VE3 = 0x10922403,
    DEVICE_ID_TAVO_VE4 = 0x10922404,
    DEVICE_ID_TAVO_VE5 = 0x10922405,
    DEVICE_ID_TAVO_VE6 = 0x10922406,
    DEVICE_ID_TAVO_VE7 = 0x10922407,
    // Stands apart from the consecutive run, so a range test from 3DLUT to VE7 does not include
    // it.
    DEVICE_ID_TAVO_DIAGS = 0x10922499,
    DEVICE_ID_NOTFOUND = 0xFFFFFFFF
};

// Bit set selecting models by what they can do (supported-device lists).
enum KVX3DeviceKinds : uint32_t
{
    // Values combine with bitwise OR, for example SDI and HDMI as 0x000C. The result is a plain
    // integer and needs a cast back to this type.
    KVX3_DEVICEKIND_NONE = 0x0000,
    KVX3_DEVICEKIND_INPUT = 0x0001,
    KVX3_DEVICEKIND_OUTPUT = 0x0002,
    KVX3_DEVICEKIND_SDI = 0x0004,
    KVX3_DEVICEKIND_HDMI = 0x0008,
    KVX3_DEVICEKIND_ANALOG = 0x0010,
    KVX3_DEVICEKIND_IP = 0x0020,
    KVX3_DEVICEKIND_EXTERNAL = 0x0040,
    KVX3_DEVICEKIND_4K = 0x0080,
    KVX3_DEVICEKIND_UNUSED_0100 = 0x0100,
    KVX3_DEVICEKIND_UNUSED_0200 = 0x0200,
    // The two 12G kinds are separate bits, so testing one does not match a set that holds only the
    // other.
    KVX3_DEVICEKIND_12G = 0x0400,
    KVX3_DEVICEKIND_12G_ALT = 0x0800,
    KVX3_DEVICEKIND_CUSTOM_ANC = 0x1000,
    KVX3_DEVICEKIND_RELAYS = 0x2000,
    // Sets all 16 low bits, including 0x4000 and 0x8000, which have no member of their own.
    KVX3_DEVICEKIND_ALL = 0xFFFF
};

// ---- Video formats --------------------------------------------------------------------------

enum KVX3VideoFormat : uint32_t
{
    KVX3_FORMAT_UNKNOWN = 0,
// Turns each row of the list into one enumerator, using only its value and name. The macro is
// undefined afterwards so that the same list can be expanded differently elsewhere.
#define KVX3_VIDEO_FORMAT(value, name, standard, geometry, rate, fieldName, frameName) \
    KVX3_FORMAT_##name = value,
#include "kvx3videoformats.def"
#undef KVX3_VIDEO_FORMAT
    // A fixed number, not derived from the rows, so adding a format to the list does not move it.
    KVX3_FORMAT_END = 415
};

// Interlaced or progressive variants are separate members, such as 1080 (0) and 1080p (4), so a
// test for one does not cover the other. Values below 16 are valid.
enum KVX3Standard : uint32_t
{
    KVX3_STANDARD_1080 = 0,
    KVX3_STANDARD_720 = 1,
    KVX3_STANDARD_525 = 2,
    KVX3_STANDARD_625 = 3,
    KVX3_STANDARD_1080p = 4,
    KVX3_STANDARD_2K = 5,
    KVX3_STANDARD_2Kx1080p = 6,
    KVX3_STANDARD_2Kx1080i = 7,
    KVX3_STANDARD_3840x2160p = 8,
    KVX3_STANDARD_4096x2160p = 9,
    KVX3_STANDARD_3840HFR = 10,
    KVX3_STANDARD_4096HFR = 11,
    KVX3_STANDARD_7680 = 12,
    KVX3_STANDARD_8192 = 13,
    KVX3_STANDARD_3840i = 14,
    KVX3_STANDARD_4096i = 15,
    KVX3_STANDARD_INVALID = 16
};

// Raster of a frame buffer, VANC lines included.
enum KVX3FrameGeometry : uint32_t
{
    // Rasters of one width differ by their extra lines: 1920x1080 is 0, while 1920x1112 (8) adds
    // 32 lines and 1920x1114 (4) adds 34. The values follow no size order, so the variants cannot
    // be reached by arithmetic.
    KVX3_FG_1920x1080 = 0,
    KVX3_FG_1280x720 = 1,
    KVX3_FG_720x486 = 2,
    KVX3_FG_720x576 = 3,
    KVX3_FG_1920x1114 = 4,
    KVX3_FG_2048x1114 = 5,
    KVX3_FG_720x508 = 6,
    KVX3_FG_720x598 = 7,
    KVX3_FG_1920x1112 = 8,
    KVX3_FG_1280x740 = 9,
    KVX3_FG_2048x1080 = 10,
    KVX3_FG_2048x1556 = 11,
    KVX3_FG_2048x1588 = 12,
    KVX3_FG_2048x1112 = 13,
    KVX3_FG_720x514 = 14,
    KVX3_FG_720x612 = 15,
    // The 4x members stand for four rasters of the named size: four of 1920x1080 hold as many
    // pixels as one 3840x2160.
    KVX3_FG_4x1920x1080 = 16,
    KVX3_FG_4x2048x1080 = 17,
    KVX3_FG_4x3840x2160 = 18,
    KVX3_FG_4x4096x2160 = 19,
    KVX3_FG_INVALID = 20
};

// Names give the rate in hundredths of a frame per second, so 5994 is 59.94. Values are not in
// order of speed (5000 is 8, below it 2398 is 7); compare them for equality, not by size.
enum KVX3FrameRate : uint32_t
{
    KVX3_FRAMERATE_UNKNOWN = 0,
    KVX3_FRAMERATE_6000 = 1,
    KVX3_FRAMERATE_5994 = 2,
    KVX3_FRAMERATE_3000 = 3,
    KVX3_FRAMERATE_2997 = 4,
    KVX3_FRAMERATE_2500 = 5,
    KVX3_FRAMERATE_2400 = 6,
    KVX3_FRAMERATE_2398 = 7,
    KVX3_FRAMERATE_5000 = 8,
    KVX3_FRAMERATE_4800 = 9,
    KVX3_FRAMERATE_4795 = 10,
    KVX3_FRAMERATE_12000 = 11,
    KVX3_FRAMERATE_11988 = 12,
    KVX3_FRAMERATE_1500 = 13,
    KVX3_FRAMERATE_1498 = 14,
    KVX3_FRAMERATE_1900 = 15,
    KVX3_FRAMERATE_1898 = 16,
    KVX3_FRAMERATE_1800 = 17,
    KVX3_FRAMERATE_1798 = 18,
    // Serves as the count and upper bound; the member for an undetermined rate is 0, at the other
    // end.
    KVX3_NUM_FRAMERATES = 19
};

// Valid modes are 0 to 2, so a check against the invalid member is enough to bound a table index.
enum KVX3VANCMode : uint32_t
{
    KVX3_VANCMODE_OFF = 0,
    KVX3_VANCMODE_TALL = 1,
    KVX3_VANCMODE_TALLER = 2,
    KVX3_VANCMODE_INVALID = 3
};

// Fields count from 0 here, whereas the ancillary regions further down name their value 0 Field1.
enum KVX3FieldID : uint32_t
{
    KVX3_FIELD0 = 0,
    KVX3_FIELD1 = 1,
    KVX3_FIELD_INVALID = 2
};

// A raster size: width then height.
struct KVX3FrameDimensions
{
    // Both sizes default to 0, so a default-constructed object reports itself as not valid until
    // it is given a size.
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    KVX3FrameDimensions() = default;
    KVX3FrameDimensions(uint32_t width, uint32_t height) : mWidth(width), mHeight(height) {}
    uint32_t GetWidth() const { return mWidth; }
    uint32_t GetHeight() const { return mHeight; }
    // One zero side is enough to fail: 1920 by 0 is not valid.
    bool IsValid() const { return mWidth != 0 && mHeight != 0; }
    bool operator==(const KVX3FrameDimensions& o) const
    {
        return mWidth == o.mWidth && mHeight == o.mHeight;
    }
    // Defined through the equality operator, so the two cannot disagree if a member is added
    // there.
    bool operator!=(const KVX3FrameDimensions& o) const { return !(*this == o); }
};

// ---- Pixel formats, frame and buffer sizes --------------------------------------------------

enum KVX3FrameBufferFormat : uint32_t
{
    // Zero is a real format, so a zeroed variable means 10-bit YCbCr and not "unset"; use the
    // invalid member for that.
    KVX3_FBF_10BIT_YCBCR = 0,
    KVX3_FBF_8BIT_YCBCR = 1,
    // ARGB, RGBA and ABGR are distinct formats that differ in component order, and they are not
    // adjacent (2, 3 and 6).
    KVX3_FBF_ARGB = 2,
    KVX3_FBF_RGBA = 3,
    KVX3_FBF_10BIT_RGB = 4,
    KVX3_FBF_8BIT_YCBCR_YUY2 = 5,
    KVX3_FBF_ABGR = 6,
    KVX3_FBF_10BIT_DPX = 7,
    KVX3_FBF_10BIT_YCBCR_DPX = 8,
    KVX3_FBF_8BIT_DVCPRO = 9,
    KVX3_FBF_8BIT_YCBCR_420PL3 = 10,
    KVX3_FBF_8BIT_HDV = 11,
    KVX3_FBF_24BIT_RGB = 12,
    KVX3_FBF_24BIT_BGR = 13,
    KVX3_FBF_10BIT_YCBCRA = 14,
    KVX3_FBF_10BIT_DPX_LE = 15,
    KVX3_FBF_48BIT_RGB = 16,
    KVX3_FBF_12BIT_RGB_PACKED = 17,
    KVX3_FBF_PRORES_DVCPRO = 18,
    KVX3_FBF_PRORES_HDV = 19,
    KVX3_FBF_10BIT_RGB_PACKED = 20,
    KVX3_FBF_10BIT_ARGB = 21,
    KVX3_FBF_16BIT_ARGB = 22,
    KVX3_FBF_8BIT_YCBCR_422PL3 = 23,
    KVX3_FBF_10BIT_RAW_RGB = 24,
    KVX3_FBF_10BIT_RAW_YCBCR = 25,
    KVX3_FBF_10BIT_YCBCR_420PL3_LE = 26,
    KVX3_FBF_10BIT_YCBCR_422PL3_LE = 27,
    KVX3_FBF_10BIT_YCBCR_420PL2 = 28,
    KVX3_FBF_10BIT_YCBCR_422PL2 = 29,
    KVX3_FBF_8BIT_YCBCR_420PL2 = 30,
    KVX3_FBF_8BIT_YCBCR_422PL2 = 31,
    // The valid formats, 0 to 31, fit in five bits; this value needs a sixth.
    KVX3_FBF_INVALID = 32
};

// Size of one frame buffer in card memory (not in size order).
enum KVX3Framesize : uint32_t
{
    // For values 0 to 3 the size is 2 MB shifted left by the value (2, 4, 8, 16). From 4 on that
    // fails, as 4 is 6 MB, so a size has to be looked up.
    KVX3_FRAMESIZE_2MB = 0,
    KVX3_FRAMESIZE_4MB = 1,
    KVX3_FRAMESIZE_8MB = 2,
    KVX3_FRAMESIZE_16MB = 3,
    KVX3_FRAMESIZE_6MB = 4,
    KVX3_FRAMESIZE_10MB = 5,
    KVX3_FRAMESIZE_12MB = 6,
    KVX3_FRAMESIZE_14MB = 7,
    KVX3_FRAMESIZE_18MB = 8,
    KVX3_FRAMESIZE_20MB = 9,
    KVX3_FRAMESIZE_22MB = 10,
    KVX3_FRAMESIZE_24MB = 11,
    KVX3_FRAMESIZE_26MB = 12,
    KVX3_FRAMESIZE_28MB = 13,
    KVX3_FRAMESIZE_30MB = 14,
    KVX3_FRAMESIZE_32MB = 15,
    KVX3_FRAMESIZE_INVALID = 16
};

// Valid values are 0 and 1; the last member is their count and also the first value out of range.
enum KVX3AudioBufferSize : uint32_t
{
    KVX3_AUDIO_BUFFER_STANDARD = 0,
    KVX3_AUDIO_BUFFER_BIG = 1,
    KVX3_MAX_NUM_AudioBufferSizes = 2
};

// Converter modes 0 to 36, each a fixed pair of input and output formats; 37 is no mode.
enum KVX3ConversionMode : uint32_t
{
    KVX3_1080i_5994to525_5994 = 0,
    KVX3_1080i_2500to625_2500 = 1,
    KVX3_720p_5994to525_5994 = 2,
    KVX3_720p_5000to625_2500 = 3,
    KVX3_525_5994to1080i_5994 = 4,
    KVX3_525_5994to720p_5994 = 5,
    KVX3_625_2500to1080i_2500 = 6,
    KVX3_625_2500to720p_5000 = 7,
    KVX3_720p_5000to1080i_2500 = 8,
    KVX3_720p_5994to1080i_5994 = 9,
    KVX3_720p_6000to1080i_3000 = 10,
    KVX3_1080psf_2398to525_2398 = 11,
    KVX3_1080psf_2398to525_2997 = 12,
    // Members 13 to 16 still occupy their numbers although named unused, so the modes after them
    // keep their values.
    KVX3_1080psf_2400to525_2400_Unused = 13,
    KVX3_1080psf_2400to625_2500_Unused = 14,
    KVX3_1080psf_2500to625_2500_Unused = 15,
    KVX3_1080psf_2500to525_2500_Unused = 16,
    KVX3_1080i_2500to720p_5000 = 17,
    KVX3_1080i_5994to720p_5994 = 18,
    KVX3_1080i_3000to720p_6000 = 19,
    KVX3_1080psf_2398to720p_2398 = 20,
    KVX3_720p_2398to1080psf_2398 = 21,
    KVX3_525_2398to1080psf_2398 = 22,
    KVX3_525_5994to525_5994 = 23,
    KVX3_625_2500to625_2500 = 24,
    KVX3_525_5994to525psf_2997 = 25,
    KVX3_625_5000to625psf_2500 = 26,
    KVX3_1080i_5000to1080psf_2500 = 27,
    KVX3_1080i_5994to1080psf_2997 = 28,
    KVX3_1080i_6000to1080psf_3000 = 29,
    KVX3_1080p_3000to720p_6000 = 30,
    KVX3_1080psf_2398to1080i_5994 = 31,
    KVX3_1080psf_2400to1080i_3000 = 32,
    KVX3_1080psf_2500to1080i_2500 = 33,
    KVX3_1080p_2398to1080i_5994 = 34,
    KVX3_1080p_2400to1080i_3000 = 35,
    KVX3_1080p_2500to1080i_2500 = 36,
    KVX3_NUM_CONVERSIONMODES = 37
};

// ---- Channels and the numbered things of a channel ------------------------------------------

enum KVX3Channel : uint32_t
{
    // Names count from 1 and values from 0, so channel n has value n-1. The converter code uses
    // the value directly as an index into its register table.
    KVX3_CHANNEL1 = 0,
    KVX3_CHANNEL2 = 1,
    KVX3_CHANNEL3 = 2,
    KVX3_CHANNEL4 = 3,
    KVX3_CHANNEL5 = 4,
    KVX3_CHANNEL6 = 5,
    KVX3_CHANNEL7 = 6,
    KVX3_CHANNEL8 = 7,
    // Equal to the channel count, so a loop that stops below the count never reaches the invalid
    // member.
    KVX3_CHANNEL_INVALID = 8,
    KVX3_MAX_NUM_CHANNELS = 8
};

// A channel's crosspoint as auto-circulate sees it: the playout (output) or capture (input)
// side of a frame store.
enum KVX3Crosspoint : uint32_t
{
    // The numbering is in blocks: channels 1-2 are 0-1, 3-4 are 6-7 and 5-8 are 10-13. Adding a
    // channel index to this member is wrong from channel 3 on: 0 + 2 is INPUT1.
    KVX3CROSSPOINT_CHANNEL1 = 0,
    KVX3CROSSPOINT_CHANNEL2 = 1,
    // Inputs are split the same way: 1-2 are 2-3, 3-4 are 8-9 and 5-8 are 14-17.
    KVX3CROSSPOINT_INPUT1 = 2,
    KVX3CROSSPOINT_INPUT2 = 3,
    KVX3CROSSPOINT_MATTE = 4,
    KVX3CROSSPOINT_FGKEY = 5,
    KVX3CROSSPOINT_CHANNEL3 = 6,
    KVX3CROSSPOINT_CHANNEL4 = 7,
    KVX3CROSSPOINT_INPUT3 = 8,
    KVX3CROSSPOINT_INPUT4 = 9,
    KVX3CROSSPOINT_CHANNEL5 = 10,
    KVX3CROSSPOINT_CHANNEL6 = 11,
    KVX3CROSSPOINT_CHANNEL7 = 12,
    KVX3CROSSPOINT_CHANNEL8 = 13,
    KVX3CROSSPOINT_INPUT5 = 14,
    KVX3CROSSPOINT_INPUT6 = 15,
    KVX3CROSSPOINT_INPUT7 = 16,
    KVX3CROSSPOINT_INPUT8 = 17,
    KVX3CROSSPOINT_INVALID = 18
};

// HDMI input n has value n and SDI input n has value n+4, so SDI3 is 7. The analog input takes 0.
enum KVX3InputSource : uint32_t
{
    KVX3_INPUTSOURCE_ANALOG1 = 0,
    KVX3_INPUTSOURCE_HDMI1 = 1,
    KVX3_INPUTSOURCE_HDMI2 = 2,
    KVX3_INPUTSOURCE_HDMI3 = 3,
    KVX3_INPUTSOURCE_HDMI4 = 4,
    KVX3_INPUTSOURCE_SDI1 = 5,
    KVX3_INPUTSOURCE_SDI2 = 6,
    KVX3_INPUTSOURCE_SDI3 = 7,
    KVX3_INPUTSOURCE_SDI4 = 8,
    KVX3_INPUTSOURCE_SDI5 = 9,
    KVX3_INPUTSOURCE_SDI6 = 10,
    KVX3_INPUTSOURCE_SDI7 = 11,
    KVX3_INPUTSOURCE_SDI8 = 12,
    KVX3_INPUTSOURCE_INVALID = 13,
    KVX3_NUM_INPUTSOURCES = 13
};

// Bit flags for groups of input sources, combined with bitwise OR.
enum KVX3InputSourceKinds : uint32_t
{
    KVX3_INPUTSOURCES_NONE = 0,
    KVX3_INPUTSOURCES_SDI = 1,
    KVX3_INPUTSOURCES_HDMI = 2,
    KVX3_INPUTSOURCES_ANALOG = 4,
    // Covers more bits than the three named kinds, whose union is 7, so the two do not compare
    // equal.
    KVX3_INPUTSOURCES_ALL = 0xFF
};

// SDI output n has value n+1, unlike the input sources, where SDI1 is 5; the two numberings are
// not interchangeable. No separate invalid member exists, so the count 10 is the first value out
// of range.
enum KVX3OutputDestination : uint32_t
{
    KVX3_OUTPUTDESTINATION_ANALOG = 0,
    KVX3_OUTPUTDESTINATION_HDMI = 1,
    KVX3_OUTPUTDESTINATION_SDI1 = 2,
    KVX3_OUTPUTDESTINATION_SDI2 = 3,
    KVX3_OUTPUTDESTINATION_SDI3 = 4,
    KVX3_OUTPUTDESTINATION_SDI4 = 5,
    KVX3_OUTPUTDESTINATION_SDI5 = 6,
    KVX3_OUTPUTDESTINATION_SDI6 = 7,
    KVX3_OUTPUTDESTINATION_SDI7 = 8,
    KVX3_OUTPUTDESTINATION_SDI8 = 9,
    KVX3_NUM_OUTPUTDESTINATIONS = 10
};

// SDI-style inputs 1 and 2 have values 1 and 2, but from input 3 on the value is n+3, so INPUT5 is
// 8. HDMI is split too: the first is 5 and the others 16 to 18.
enum KVX3ReferenceSource : uint32_t
{
    KVX3_REFERENCE_EXTERNAL = 0,
    KVX3_REFERENCE_INPUT1 = 1,
    KVX3_REFERENCE_INPUT2 = 2,
    KVX3_REFERENCE_FREERUN = 3,
    KVX3_REFERENCE_ANALOG_INPUT = 4,
    KVX3_REFERENCE_HDMI_INPUT = 5,
    KVX3_REFERENCE_INPUT3 = 6,
    KVX3_REFERENCE_INPUT4 = 7,
    KVX3_REFERENCE_INPUT5 = 8,
    KVX3_REFERENCE_INPUT6 = 9,
    KVX3_REFERENCE_INPUT7 = 10,
    KVX3_REFERENCE_INPUT8 = 11,
    KVX3_REFERENCE_SFP1_PTP = 12,
    KVX3_REFERENCE_SFP1_PCR = 13,
    KVX3_REFERENCE_SFP2_PTP = 14,
    KVX3_REFERENCE_SFP2_PCR = 15,
    KVX3_REFERENCE_HDMI_INPUT2 = 16,
    KVX3_REFERENCE_HDMI_INPUT3 = 17,
    KVX3_REFERENCE_HDMI_INPUT4 = 18,
    KVX3_NUM_REFERENCE_INPUTS = 19,
    KVX3_REFERENCE_INVALID = 19
};

// Timecode slots. Each SDI connector has a VITC1, a VITC2 and an ATC LTC slot.
enum KVX3TCIndex : uint32_t
{
    // The plain SDI slots come in two runs: connectors 1-4 have values 1-4, connectors 5-8 have
    // n+4, so SDI5 is 9.
    KVX3_TCINDEX_DEFAULT = 0,
    KVX3_TCINDEX_SDI1 = 1,
    KVX3_TCINDEX_SDI2 = 2,
    KVX3_TCINDEX_SDI3 = 3,
    KVX3_TCINDEX_SDI4 = 4,
    // LTC slots of connectors 1 and 2 are 5 and 6; those of connectors 3 to 8 are n+10, so
    // SDI3_LTC is 13.
    KVX3_TCINDEX_SDI1_LTC = 5,
    KVX3_TCINDEX_SDI2_LTC = 6,
    // These two carry no connector name and sit between the SDI runs, which is why the runs are
    // broken.
    KVX3_TCINDEX_LTC1 = 7,
    KVX3_TCINDEX_LTC2 = 8,
    KVX3_TCINDEX_SDI5 = 9,
    KVX3_TCINDEX_SDI6 = 10,
    KVX3_TCINDEX_SDI7 = 11,
    KVX3_TCINDEX_SDI8 = 12,
    KVX3_TCINDEX_SDI3_LTC = 13,
    KVX3_TCINDEX_SDI4_LTC = 14,
    KVX3_TCINDEX_SDI5_LTC = 15,
    KVX3_TCINDEX_SDI6_LTC = 16,
    KVX3_TCINDEX_SDI7_LTC = 17,
    KVX3_TCINDEX_SDI8_LTC = 18,
    // This group is unbroken: connector n has value n+18.
    KVX3_TCINDEX_SDI1_2 = 19,
    KVX3_TCINDEX_SDI2_2 = 20,
    KVX3_TCINDEX_SDI3_2 = 21,
    KVX3_TCINDEX_SDI4_2 = 22,
    KVX3_TCINDEX_SDI5_2 = 23,
    KVX3_TCINDEX_SDI6_2 = 24,
    KVX3_TCINDEX_SDI7_2 = 25,
    KVX3_TCINDEX_SDI8_2 = 26,
    KVX3_TCINDEX_INVALID = 27,
    KVX3_MAX_NUM_TIMECODE_INDEXES = 27
};

// System n has value n-1, the same numbering as the channels, with 8 as both count and invalid
// value.
enum KVX3AudioSystem : uint32_t
{
    KVX3_AUDIOSYSTEM_1 = 0,
    KVX3_AUDIOSYSTEM_2 = 1,
    KVX3_AUDIOSYSTEM_3 = 2,
    KVX3_AUDIOSYSTEM_4 = 3,
    KVX3_AUDIOSYSTEM_5 = 4,
    KVX3_AUDIOSYSTEM_6 = 5,
    KVX3_AUDIOSYSTEM_7 = 6,
    KVX3_AUDIOSYSTEM_8 = 7,
    KVX3_AUDIOSYSTEM_INVALID = 8,
    KVX3_MAX_NUM_AUDIO_SYSTEMS = 8
};

// Numbered like the audio systems, 0 to 7, but with no separate count member; the invalid value 8
// doubles as the bound.
enum KVX3EmbeddedAudioInput : uint32_t
{
    KVX3_EMBEDDED_AUDIO_INPUT_VIDEO_1 = 0,
    KVX3_EMBEDDED_AUDIO_INPUT_VIDEO_2 = 1,
    KVX3_EMBEDDED_AUDIO_INPUT_VIDEO_3 = 2,
    KVX3_EMBEDDED_AUDIO_INPUT_VIDEO_4 = 3,
    KVX3_EMBEDDED_AUDIO_INPUT_VIDEO_5 = 4,
    KVX3_EMBEDDED_AUDIO_INPUT_VIDEO_6 = 5,
    KVX3_EMBEDDED_AUDIO_INPUT_VIDEO_7 = 6,
    KVX3_EMBEDDED_AUDIO_INPUT_VIDEO_8 = 7,
    KVX3_EMBEDDED_AUDIO_INPUT_INVALID = 8
};

// Zero selects embedded audio, so a zeroed variable is already a valid choice.
enum KVX3AudioSource : uint32_t
{
    KVX3_AUDIO_EMBEDDED = 0,
    KVX3_AUDIO_AES = 1,
    KVX3_AUDIO_ANALOG = 2,
    KVX3_AUDIO_HDMI = 3,
    KVX3_AUDIO_MIC = 4,
    KVX3_AUDIO_SOURCE_INVALID = 5
};

// The driver's interrupt and event kinds; 41 stands for no interrupt.
enum INTERRUPT_ENUMS : uint32_t
{
    // Output 1 is alone at 0; output n from 2 on has value n+32, so eOutput2 is 34.
    eOutput1 = 0,
    eInterruptMask = 1,
    // Inputs 1-2 are 2-3, 3-4 are 24-25 and 5-8 are 29-32, so a channel needs a lookup or a switch
    // to find its interrupt.
    eInput1 = 2,
    eInput2 = 3,
    eAudio = 4,
    eAudioInWrap = 5,
    eAudioOutWrap = 6,
    eDMA1 = 7,
    eDMA2 = 8,
    eDMA3 = 9,
    eDMA4 = 10,
    eChangeEvent = 11,
    eGetIntCount = 12,
    eWrapRate = 13,
    eUart1Tx = 14,
    eUart1Rx = 15,
    eAuxVerticalInterrupt = 16,
    ePushButtonChange = 17,
    eLowPower = 18,
    eDisplayFIFO = 19,
    eSATAChange = 20,
    eTemp1High = 21,
    eTemp2High = 22,
    ePowerButtonChange = 23,
    eInput3 = 24,
    eInput4 = 25,
    eUart2Tx = 26,
    eUart2Rx = 27,
    eHDMIRxV2HotplugDetect = 28,
    eInput5 = 29,
    eInput6 = 30,
    eInput7 = 31,
    eInput8 = 32,
    eInterruptMask2 = 33,
    eOutput2 = 34,
    eOutput3 = 35,
    eOutput4 = 36,
    eOutput5 = 37,
    eOutput6 = 38,
    eOutput7 = 39,
    eOutput8 = 40,
    eNumInterruptTypes = 41
};
// An alias and not a new type: both names are interchangeable and cannot be told apart by
// overloads.
typedef INTERRUPT_ENUMS KVX3InterruptEnum;

// ---- Audio ----------------------------------------------------------------------------------

enum KVX3AudioRate : uint32_t
{
    // The rate is 48 kHz shifted left by the value: 0 gives 48, 1 gives 96 and 2 gives 192.
    KVX3_AUDIO_48K = 0,
    KVX3_AUDIO_96K = 1,
    KVX3_AUDIO_192K = 2,
    KVX3_AUDIO_RATE_INVALID = 3
};

// Off and on are 0 and 1, matching the conversion from bool.
enum KVX3AudioLoopBack : uint32_t
{
    KVX3_AUDIO_LOOPBACK_OFF = 0,
    KVX3_AUDIO_LOOPBACK_ON = 1,
    KVX3_AUDIO_LOOPBACK_INVALID = 2
};

// Zero takes the reference as the clock; 2 is the first value out of range.
enum KVX3EmbeddedAudioClock : uint32_t
{
    KVX3_EMBEDDED_AUDIO_CLOCK_REFERENCE = 0,
    KVX3_EMBEDDED_AUDIO_CLOCK_VIDEO_INPUT = 1,
    KVX3_EMBEDDED_AUDIO_CLOCK_INVALID = 2
};

// Zero is LPCM, so a zeroed variable means uncompressed audio.
enum KVX3AudioFormat : uint32_t
{
    KVX3_AUDIO_FORMAT_LPCM = 0,
    KVX3_AUDIO_FORMAT_DOLBY = 1,
    KVX3_AUDIO_FORMAT_INVALID = 2
};

// Channel groups: group g of size n covers channels g*n+1 to g*n+n.
enum KVX3AudioChannelPair : uint32_t
{
    // Just the first 8 of 64 pairs have names; the others are reached by a cast. Pair 7 covers
    // channels 15 and 16, and the last, 63, covers 127 and 128.
    KVX3_AudioChannel1_2 = 0,
    KVX3_AudioChannel3_4 = 1,
    KVX3_AudioChannel5_6 = 2,
    KVX3_AudioChannel7_8 = 3,
    KVX3_AudioChannel9_10 = 4,
    KVX3_AudioChannel11_12 = 5,
    KVX3_AudioChannel13_14 = 6,
    KVX3_AudioChannel15_16 = 7,
    KVX3_MAX_NUM_AudioChannelPair = 64,
    KVX3_AUDIO_CHANNEL_PAIR_INVALID = 64
};

// Limit 32 times four channels gives the same 128 channels as the pairs. Value 2 covers channels 9
// to 12.
enum KVX3Audio4ChannelSelect : uint32_t
{
    KVX3_AudioChannel1_4 = 0,
    KVX3_AudioChannel5_8 = 1,
    KVX3_AudioChannel9_12 = 2,
    KVX3_AudioChannel13_16 = 3,
    KVX3_MAX_NUM_Audio4ChannelSelect = 32,
    KVX3_AUDIO_CHANNEL_QUAD_INVALID = 32
};

// Sixteen groups of eight, again 128 channels: value 1 covers 9 to 16 and the last, 15, covers 121
// to 128.
enum KVX3Audio8ChannelSelect : uint32_t
{
    KVX3_AudioChannel1_8 = 0,
    KVX3_AudioChannel9_16 = 1,
    KVX3_MAX_NUM_Audio8ChannelSelect = 16,
    KVX3_AUDIO_CHANNEL_OCTET_INVALID = 16
};

// ---- Modes and controls ---------------------------------------------------------------------

enum KVX3EveryFrameTaskMode : uint32_t
{
    KVX3_DISABLE_TASKS = 0,
    KVX3_STANDARD_TASKS = 1,
    KVX3_OEM_TASKS = 2,
    // Not adjacent to the modes: values 3 to 254 are below it yet have no name, so it cannot serve
    // as an upper bound.
    KVX3_TASK_MODE_INVALID = 255
};

// Display is playout from a frame store and capture is recording into it; zero means display.
enum KVX3Mode : uint32_t
{
    KVX3_MODE_DISPLAY = 0,
    KVX3_MODE_CAPTURE = 1,
    KVX3_MODE_INVALID = 2
};

// Zero shows the foreground and 3 turns it off, so a zeroed variable does not mean an inactive
// mixer.
enum KVX3MixerKeyerMode : uint32_t
{
    KVX3MIXERMODE_FOREGROUND_ON = 0,
    KVX3MIXERMODE_MIX = 1,
    KVX3MIXERMODE_SPLIT = 2,
    KVX3MIXERMODE_FOREGROUND_OFF = 3,
    KVX3MIXERMODE_INVALID = 4
};

// Shaped and unshaped are separate from full raster, the zero value; 3 is the first value out of
// range.
enum KVX3MixerKeyerInputControl : uint32_t
{
    KVX3MIXERINPUTCONTROL_FULLRASTER = 0,
    KVX3MIXERINPUTCONTROL_SHAPED = 1,
    KVX3MIXERINPUTCONTROL_UNSHAPED = 2,
    KVX3MIXERINPUTCONTROL_INVALID = 3
};

// Off is 1 here, not 0; a zeroed variable selects SDI limiting.
enum KVX3VideoLimiting : uint32_t
{
    KVX3_VIDEOLIMITING_LEGALSDI = 0,
    KVX3_VIDEOLIMITING_OFF = 1,
    KVX3_VIDEOLIMITING_LEGALBROADCAST = 2,
    KVX3_VIDEOLIMITING_INVALID = 3
};

// The four modes fill the values 0 to 3 completely, so no invalid member exists within two bits.
enum KVX3RegisterWriteMode : uint32_t
{
    KVX3_REGWRITE_SYNCTOFIELD = 0,
    KVX3_REGWRITE_SYNCTOFRAME = 1,
    KVX3_REGWRITE_IMMEDIATE = 2,
    KVX3_REGWRITE_SYNCTOFIELD_AFTER10LINES = 3
};

// Zero means no breakout is attached; valid types are those below 9.
enum KVX3BreakoutType : uint32_t
{
    KVX3_BreakoutNone = 0,
    KVX3_BreakoutCableXLR = 1,
    KVX3_BreakoutCableBNC = 2,
    KVX3_BreakoutBox3 = 3,
    KVX3_BreakoutBox4 = 4,
    KVX3_BreakoutBox5 = 5,
    KVX3_BreakoutBox6 = 6,
    KVX3_BreakoutBox7 = 7,
    KVX3_BreakoutBox8 = 8,
    KVX3_MAX_NUM_BreakoutTypes = 9
};

// Consecutive numbers, not bit flags: combining Field2 (1) with MonField1 (2) by OR would give 3,
// which is MonField2. All regions together have their own value, 0xFFFF.
enum KVX3AncillaryDataRegion : uint32_t
{
    KVX3_AncRgn_Field1 = 0,
    KVX3_AncRgn_Field2 = 1,
    KVX3_AncRgn_MonField1 = 2,
    KVX3_AncRgn_MonField2 = 3,
    KVX3_AncRgn_All = 0xFFFF
};

// The three conversion enumerations number similar shapes differently: anamorphic is 0 here and 2
// for down-conversion, so a value must not be cast from one to another.
enum KVX3UpConvertMode : uint32_t
{
    KVX3_UpConvertAnamorphic = 0,
    KVX3_UpConvertPillarbox4x3 = 1,
    KVX3_UpConvertZoom14x9 = 2,
    KVX3_UpConvertZoomLetterbox = 3,
    KVX3_UpConvertZoomWide = 4,
    KVX3_MAX_NUM_UpConvertModes = 5
};

// Letterbox is 0 here and 14x9 is 3, while up-conversion has 14x9 at 2.
enum KVX3DownConvertMode : uint32_t
{
    KVX3_DownConvertLetterbox = 0,
    KVX3_DownConvertCrop = 1,
    KVX3_DownConvertAnamorphic = 2,
    KVX3_DownConvert14x9 = 3,
    KVX3_MAX_NUM_DownConvertModes = 4
};

// Has a pass-through member, 5, which the up and down enumerations lack.
enum KVX3IsoConvertMode : uint32_t
{
    KVX3_IsoLetterBox = 0,
    KVX3_IsoHCrop = 1,
    KVX3_IsoPillarBox = 2,
    KVX3_IsoVCrop = 3,
    KVX3_Iso14x9 = 4,
    KVX3_IsoPassThrough = 5,
    KVX3_MAX_NUM_IsoConvertModes = 6
};

// Bits per component are 8 plus twice the value: 0 gives 8, 1 gives 10 and 2 gives 12.
enum KVX3HDMIBitDepth : uint32_t
{
    KVX3_HDMI8Bit = 0,
    KVX3_HDMI10Bit = 1,
    KVX3_HDMI12Bit = 2,
    KVX3_INVALID_HDMI_BITDEPTH = 3
};

// The value is a selector and not a count: 0 means two channels and 1 means eight.
enum KVX3HDMIAudioChannels : uint32_t
{
    KVX3_HDMIAudio2Channels = 0,
    KVX3_HDMIAudio8Channels = 1,
    KVX3_INVALID_HDMI_AUDIO_CHANNELS = 2
};

// Zero is HDMI, and DVI has to be chosen explicitly.
enum KVX3HDMIProtocol : uint32_t
{
    KVX3_HDMIProtocolHDMI = 0,
    KVX3_HDMIProtocolDVI = 1,
    KVX3_INVALID_HDMI_PROTOCOL = 2
};

// SMPTE is 0 and full is 1, the reverse of KVX3EnhancedCSCKeyOutputRange; a cast between them
// would swap the range.
enum KVX3HDMIRange : uint32_t
{
    KVX3_HDMIRangeSMPTE = 0,
    KVX3_HDMIRangeFull = 1,
    KVX3_INVALID_HDMI_RANGE = 2
};

// Zero leaves the choice automatic, so RGB is 1 here although the enhanced converter's RGB444 is
// 0.
enum KVX3HDMIColorSpace : uint32_t
{
    KVX3_HDMIColorSpaceAuto = 0,
    KVX3_HDMIColorSpaceRGB = 1,
    KVX3_HDMIColorSpaceYCbCr = 2,
    KVX3_INVALID_HDMI_COLORSPACE = 3
};

// Unlike the limiting and mixer modes, zero here does mean off.
enum KVX3ColorCorrectionMode : uint32_t
{
    KVX3_CCMODE_OFF = 0,
    KVX3_CCMODE_RGB = 1,
    KVX3_CCMODE_YCbCr = 2,
    KVX3_CCMODE_3WAY = 3,
    KVX3_CCMODE_INVALID = 4
};

// Selects how two video sources are combined: mix, one of two wipes, or key. Valid values are
// below 4.
enum AutoCircVidProcMode : uint32_t
{
    AUTOCIRCVIDPROCMODE_MIX = 0,
    AUTOCIRCVIDPROCMODE_HORZWIPE = 1,
    AUTOCIRCVIDPROCMODE_VERTWIPE = 2,
    AUTOCIRCVIDPROCMODE_KEY = 3,
    AUTOCIRCVIDPROCMODE_INVALID = 4
};

// Error codes of the IP video block; 0 is no error, 38 the count.
enum KVX3IpError : uint32_t
{
    // Only the two ends have names; codes 1 to 37 arrive as plain numbers, which the fixed
    // underlying type allows.
    KVX3IpErrNone = 0,
    KVX3IpErrNumErrors = 38
};

// Presets of the M31 HEVC encoder, 0 to 142.
enum M31VideoPreset : uint32_t
{
// Names enter the enumeration without an added prefix, so each must be unique in the enclosing
// scope. The display text is not used here.
#define KVX3_M31_PRESET(value, name, display) name = value,
#include "kvx3m31presets.def"
#undef KVX3_M31_PRESET
    // Written by hand, so it has to be raised along with the preset list if presets are added.
    M31_NUMVIDEOPRESETS = 143
};

// Mode of the downstream keyer; the product supports none.
enum KVX3DSKMode : uint32_t
{
    // With a single usable value, code should compare with it directly instead of testing a range
    // up to the invalid member, which is all ones.
    KVX3_DSKMODE_OFF = 0,
    KVX3_DSKMODE_INVALID = 0xFFFFFFFF
};

// Firmware image kinds.
enum KVX3BitfileType : uint32_t
{
    // Zero is invalid here, unlike most enumerations above, so a zeroed variable names no image.
    KVX3_BITFILE_TYPE_INVALID = 0,
    // The 3DLUT image is 64, and VEn is n+66, so VE1 is 67; 65 and 66 have no member.
    KVX3_BITFILE_PEXA5_3DLUT_MAIN = 64,
    KVX3_BITFILE_PEXA5_VE1_MAIN = 67,
    KVX3_BITFILE_PEXA5_VE2_MAIN = 68,
    KVX3_BITFILE_PEXA5_VE3_MAIN = 69,
    KVX3_BITFILE_PEXA5_VE4_MAIN = 70,
    KVX3_BITFILE_PEXA5_VE5_MAIN = 71,
    KVX3_BITFILE_PEXA5_VE6_MAIN = 72,
    KVX3_BITFILE_PEXA5_VE7_MAIN = 73,
    // VEn is n+80, and the 3DLUT image comes after the VE images at 88, whereas the model IDs put
    // it first. An image kind therefore cannot be derived from a model ID by a fixed offset.
    KVX3_BITFILE_TAVO_VE1_MAIN = 81,
    KVX3_BITFILE_TAVO_VE2_MAIN = 82,
    KVX3_BITFILE_TAVO_VE3_MAIN = 83,
    KVX3_BITFILE_TAVO_VE4_MAIN = 84,
    KVX3_BITFILE_TAVO_VE5_MAIN = 85,
    KVX3_BITFILE_TAVO_VE6_MAIN = 86,
    KVX3_BITFILE_TAVO_VE7_MAIN = 87,
    KVX3_BITFILE_TAVO_3DLUT_MAIN = 88,
    KVX3_BITFILE_TAVO_DIAGS_MAIN = 90,
    KVX3_BITFILE_NUMBITFILETYPES = 91
};

// ---- Routing --------------------------------------------------------------------------------

enum KVX3InputCrosspointID : uint32_t
{
// Pastes a prefix onto each name in the list, so a row is referred to elsewhere as KVX3_Xpt plus
// its name.
#define KVX3_INPUT_XPT(value, name, display) KVX3_Xpt##name = value,
#include "kvx3inputcrosspoints.def"
#undef KVX3_INPUT_XPT
    // Quadrant 1 of the HDMI output is its plain input.
    KVX3_XptHDMIOutQ1Input = 101,
    // Inputs start at 1, leaving 0 free, and the last member below is inclusive: a loop over them
    // runs while the ID is at most 132.
    KVX3_INPUT_CROSSPOINT_FIRST = 1,
    KVX3_LAST_INPUT_CROSSPOINT = 132,
    KVX3_INPUT_CROSSPOINT_INVALID = 0xFFFFFFFF
};

enum KVX3OutputCrosspointID : uint32_t
{
// Uses the same prefix as the input crosspoints. Both enumerations are unscoped, so a name that
// appeared in both lists would fail to compile.
#define KVX3_OUTPUT_XPT(value, name, display) KVX3_Xpt##name = value,
#include "kvx3outputcrosspoints.def"
#undef KVX3_OUTPUT_XPT
    // This is 263 in decimal, so an output crosspoint ID does not fit in one byte.
    KVX3_LAST_OUTPUT_CROSSPOINT = 0x107,
    KVX3_OUTPUT_CROSSPOINT_INVALID = 0xFFFFFFFF
};

enum KVX3WidgetID : uint32_t
{
// Widget IDs get their own prefix, which keeps them apart from the crosspoints of similarly named
// parts.
#define KVX3_WIDGET(value, name, display) KVX3_Wgt##name = value,
#include "kvx3widgets.def"
#undef KVX3_WIDGET
    // Shares the value of the count, so testing for an ID below 116 also excludes "none".
    KVX3_WgtNone = 116,
    KVX3_WgtModuleTypeCount = 116
};

enum KVX3WidgetType : uint32_t
{
// A widget's type is numbered independently of its ID; the two prefixes differ by more than a
// letter to keep them apart.
#define KVX3_WIDGET_TYPE(value, name, display) KVX3WidgetType_##name = value,
#include "kvx3widgettypes.def"
#undef KVX3_WIDGET_TYPE
    // Same scheme as the widget IDs: "none" equals the bound, 42.
    KVX3WidgetType_None = 42,
    KVX3WidgetType_Max = 42
};

// ---- Registers ------------------------------------------------------------------------------

// Hardware registers 0 to 511. Driver-held virtual registers start at 10000 (kVRegDriverVersion).
enum KVX3RegisterNumber : uint32_t
{
// Each row becomes kReg plus its name, equal to the register number itself, so the enumerator can
// be passed directly as a register address.
#define KVX3_REGISTER(number, name) kReg##name = number,
#include "kvx3registernames.def"
#undef KVX3_REGISTER
    // Bounds the named registers only. The enhanced converter blocks start at 5120, well above it,
    // so this is not a limit for register access in general.
    kRegNumRegisters = 512
};

#endif // KVX3ENUMS_H
