// A video payload identifier (SMPTE ST 352) word: typed access to its fields, the word that a
// video format and link description give, the format a received word names, and its texts.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "kvx3cardtypes.h"
#include "kvx3enums.h"
#include "system/orvusysteminfo.h"

// Handles the 32-bit payload word in two directions. To build one, a caller fills a VPIDSpec for
// SetVPIDFromSpec, or calls SetVPIDData or a bool SetVPID overload, which fill the spec from a few
// link flags. To read one, CKVX3VPID holds the word as its only state, and GetVideoFormat combines
// standard, picture rate, scan flags and the wide bit into a format. The standard and rate
// enumerators are the raw codes in the word, so renumbering them changes what goes on the wire. A
// true result from a builder can still come with a word of 0.
enum VPIDVersion : uint32_t
{
    VPIDVersion_0 = 0,
    VPIDVersion_1 = 1
};

// Byte 1 of the word; every standard but Unknown has the version bit (0x80) set.
enum VPIDStandard : uint32_t
{
    VPIDStandard_Unknown = 0x00,
    VPIDStandard_483_576 = 0x81,
    VPIDStandard_483_576_DualLink = 0x82,
    VPIDStandard_483_576_540Mbs = 0x83,
    VPIDStandard_720 = 0x84,
    VPIDStandard_1080 = 0x85,
    VPIDStandard_483_576_1485Mbs = 0x86,
    VPIDStandard_1080_DualLink = 0x87,
    VPIDStandard_720_3Ga = 0x88,
    VPIDStandard_1080_3Ga = 0x89,
    VPIDStandard_1080_DualLink_3Gb = 0x8A,
    VPIDStandard_720_3Gb = 0x8B,
    VPIDStandard_1080_3Gb = 0x8C,
    VPIDStandard_483_576_3Gb = 0x8D,
    VPIDStandard_720_Stereo_3Gb = 0x8E,
    VPIDStandard_1080_Stereo_3Gb = 0x8F,
    VPIDStandard_1080_QuadLink = 0x90,
    VPIDStandard_720_Stereo_3Ga = 0x91,
    VPIDStandard_1080_Stereo_3Ga = 0x92,
    VPIDStandard_1080_Stereo_DualLink_3Gb = 0x93,
    VPIDStandard_1080_Dual_3Ga = 0x94,
    VPIDStandard_1080_Dual_3Gb = 0x95,
    VPIDStandard_2160_DualLink = 0x96,
    VPIDStandard_2160_QuadLink_3Ga = 0x97,
    VPIDStandard_2160_QuadDualLink_3Gb = 0x98,
    VPIDStandard_1080_Stereo_Quad_3Ga = 0x99,
    VPIDStandard_1080_Stereo_Quad_3Gb = 0x9A,
    VPIDStandard_2160_Stereo_Quad_3Gb = 0x9B,
    VPIDStandard_1080_OctLink = 0xA0,
    VPIDStandard_UHDTV1_Single_DualLink_10Gb = 0xA1,
    VPIDStandard_UHDTV2_Quad_OctaLink_10Gb = 0xA2,
    VPIDStandard_UHDTV1_MultiLink_10Gb = 0xA5,
    VPIDStandard_UHDTV2_MultiLink_10Gb = 0xA6,
    VPIDStandard_VC2 = 0xB0,
    VPIDStandard_720_1080_Stereo = 0xB1,
    VPIDStandard_VC2_Level65_270Mbs = 0xB2,
    VPIDStandard_4K_DCPIF_FSW709_10Gbs = 0xB3,
    VPIDStandard_FT_2048x1556_Dual = 0xB4,
    VPIDStandard_FT_2048x1556_3Gb = 0xB5,
    VPIDStandard_2160_Single_6Gb = 0xC0,
    VPIDStandard_1080_Single_6Gb = 0xC1,
    VPIDStandard_1080_AFR_Single_6Gb = 0xC2,
    VPIDStandard_2160_Single_12Gb = 0xCE,
    VPIDStandard_1080_10_12_AFR_Single_12Gb = 0xCF,
    VPIDStandard_4320_DualLink_12Gb = 0xD0,
    VPIDStandard_2160_DualLink_12Gb = 0xD1,
    VPIDStandard_4320_QuadLink_12Gb = 0xD2
};

// The decoder turns the code into a table row, so 2 to 11 must stay contiguous: 9 (50 Hz) is row 9
// - 2 = 7 of kFormatTables. Codes 0, 1 and 12 to 15 name no format.
enum VPIDPictureRate : uint32_t
{
    VPIDPictureRate_None = 0,
    VPIDPictureRate_Reserved1 = 1,
    VPIDPictureRate_2398 = 2,
    VPIDPictureRate_2400 = 3,
    VPIDPictureRate_4795 = 4,
    VPIDPictureRate_2500 = 5,
    VPIDPictureRate_2997 = 6,
    VPIDPictureRate_3000 = 7,
    VPIDPictureRate_4800 = 8,
    VPIDPictureRate_5000 = 9,
    VPIDPictureRate_5994 = 10,
    VPIDPictureRate_6000 = 11,
    VPIDPictureRate_ReservedC = 12,
    VPIDPictureRate_ReservedD = 13,
    VPIDPictureRate_ReservedE = 14,
    VPIDPictureRate_ReservedF = 15
};

// Zero-based, so channel 8 is stored as 7 and needs three bits. Where the word has room for two
// bits, only the low two survive: VPIDChannel_5 (4) is written as 0.
enum VPIDChannel : uint32_t
{
    VPIDChannel_1 = 0,
    VPIDChannel_2 = 1,
    VPIDChannel_3 = 2,
    VPIDChannel_4 = 3,
    VPIDChannel_5 = 4,
    VPIDChannel_6 = 5,
    VPIDChannel_7 = 6,
    VPIDChannel_8 = 7
};

enum VPIDDynamicRange : uint32_t
{
    VPIDDynamicRange_100 = 0,
    VPIDDynamicRange_200 = 1,
    VPIDDynamicRange_400 = 2,
    VPIDDynamicRange_Reserved3 = 3
};

enum VPIDLink : uint32_t
{
    VPIDLink_1 = 0,
    VPIDLink_2 = 1,
    VPIDLink_3 = 2,
    VPIDLink_4 = 3,
    VPIDLink_5 = 4,
    VPIDLink_6 = 5,
    VPIDLink_7 = 6,
    VPIDLink_8 = 7
};

// A two-bit code that the builder writes to bits 3-2 of byte 4, and only for stereo.
enum VPIDAudio : uint32_t
{
    VPIDAudio_Unknown = 0,
    VPIDAudio_Copied = 1,
    VPIDAudio_Additional = 2,
    VPIDAudio_Reserved = 3
};

// What an SDI link carries, from which SetVPIDFromSpec builds the word.
struct VPIDSpec
{
    // A format outside the groups that vpidStandardByte knows makes the whole word 0.
    KVX3VideoFormat videoFormat;
    KVX3FrameBufferFormat pixelFormat;  // KVX3_FBF_INVALID: no pixel format
    // Also decides which pixel formats are accepted: 0, 1, 5 and 8 pass either way, while those
    // with alpha need this set. A mismatch makes the word 0.
    bool rgbOnWire;
    // Loses to levelB when both are set; with neither set the link counts as 1.5G.
    bool levelA;
    bool levelB;
    // Selects the dual-link variant of the standard. Without RGB and interleave it also clears the
    // progressive transport flag.
    bool dualLink;
    // For the quad groups this selects a 2160 standard for the whole picture; without it each link
    // gets a 1080 standard.
    bool twoSampleInterleave;
    // Matters only without twoSampleInterleave; interleaved links carry their channel regardless.
    bool stampChannel;
    // Replaced by 0 on 6G and 12G links unless the format is an 8K one.
    VPIDChannel channel;
    // Selects stereo standards for the 720 and 1080 groups, drops the wide bit of byte 3, and is
    // needed for rightEye and audio to be written.
    bool stereo;
    bool rightEye;
    VPIDAudio audio;
    bool sdi6G;
    // Wins over sdi6G where the two select between single-link standards.
    bool sdi12G;
    // Only the low two bits reach the word, in bits 5-4 of byte 2.
    KVX3VPIDTransferCharacteristics transfer;
    // A two-bit value whose halves go to separate places in byte 3; 720 and SD words leave it out.
    KVX3VPIDColorimetry colorimetry;
    // One bit, bit 4 of byte 4, left clear for SD formats.
    KVX3VPIDLuminance luminance;
    // Has no bit of its own: it selects the full or narrow variant of the 10-bit or 12-bit depth
    // code.
    KVX3VPIDRGBRange rgbRange;
    // Read only for the UHD groups, where it replaces the single-picture standards with the
    // multi-link ones 0x96 to 0x98. SetVPIDData leaves it false, so it takes a direct
    // SetVPIDFromSpec call to use it.
    bool multiLink;
};

// Builds the word for a link (0 when the combination has no VPID); false only for null pointers.
bool SetVPIDFromSpec(uint32_t* outWord, const VPIDSpec* spec);

class CKVX3VPID
{
public:
    // Not explicit, so a raw word converts implicitly. The default 0 equals the builder's result
    // for a combination without an identifier.
    CKVX3VPID(uint32_t word = 0) : mWord(word) {}
    CKVX3VPID(const CKVX3VPID& other) : mWord(other.mWord) {}

    virtual CKVX3VPID& operator=(const CKVX3VPID& other);
    virtual ~CKVX3VPID();

    virtual uint32_t GetVPID() const;
    virtual VPIDVersion GetVersion() const;
    // The format the word names; 0 when it names none.
    virtual KVX3VideoFormat GetVideoFormat() const;
    virtual bool IsStandard3Ga() const;
    virtual bool IsStandardMultiLink4320() const;
    virtual bool IsStandardTwoSampleInterleave() const;
    virtual VPIDStandard GetStandard() const;
    virtual bool GetProgressiveTransport() const;
    virtual bool GetProgressivePicture() const;
    virtual VPIDPictureRate GetPictureRate() const;
    virtual bool GetImageAspect16x9() const;
    virtual VPIDSampling GetSampling() const;
    virtual bool IsRGBSampling() const;
    virtual VPIDChannel GetChannel() const;
    virtual VPIDChannel GetDualLinkChannel() const;
    virtual VPIDBitDepth GetBitDepth() const;
    virtual bool IsValid() const;
    // Appends the word's (label, value) pairs; the list is not cleared.
    virtual ORVULabelValueList& GetInfo(ORVULabelValueList& list) const;
    virtual KVX3VPIDTransferCharacteristics GetTransferCharacteristics() const;
    virtual KVX3VPIDColorimetry GetColorimetry() const;
    virtual KVX3VPIDLuminance GetLuminance() const;
    virtual KVX3VPIDRGBRange GetRGBRange() const;
    virtual std::ostream& Print(std::ostream& out) const;
    virtual std::ostream& PrintPretty(std::ostream& out) const;
    virtual std::string AsString(bool detailed = false) const;

    // The two bool overloads pass their finished word through this virtual method, so an override
    // of it also receives the words they build.
    virtual CKVX3VPID& SetVPID(uint32_t word);
    // The short form of SetVPIDData into this word, the channel stamped.
    virtual bool SetVPID(KVX3VideoFormat videoFormat, KVX3FrameBufferFormat frameBufferFormat, bool flag1,
                         bool flag2, VPIDChannel channel);
    // The long form of SetVPIDData into this word, the channel stamped, no 6G/12G, SDR.
    virtual bool SetVPID(KVX3VideoFormat videoFormat, bool rgbDualLink, bool rgb48Bit, bool outputLevelB,
                         bool twoSampleInterleave, VPIDChannel channel);
    virtual CKVX3VPID& SetVersion(VPIDVersion version);
    virtual CKVX3VPID& SetStandard(VPIDStandard standard);
    virtual CKVX3VPID& SetProgressiveTransport(bool progressive);
    virtual CKVX3VPID& SetProgressivePicture(bool progressive);
    virtual CKVX3VPID& SetPictureRate(VPIDPictureRate rate);
    virtual CKVX3VPID& SetImageAspect16x9(bool is16x9);
    virtual CKVX3VPID& SetSampling(VPIDSampling sampling);
    virtual CKVX3VPID& SetChannel(VPIDChannel channel);
    virtual CKVX3VPID& SetDualLinkChannel(VPIDChannel channel);
    virtual CKVX3VPID& SetBitDepth(VPIDBitDepth depth);
    virtual CKVX3VPID& SetTransferCharacteristics(KVX3VPIDTransferCharacteristics transfer);
    virtual CKVX3VPID& SetColorimetry(KVX3VPIDColorimetry colorimetry);
    virtual CKVX3VPID& SetLuminance(KVX3VPIDLuminance luminance);
    virtual CKVX3VPID& SetRGBRange(KVX3VPIDRGBRange range);
    virtual CKVX3VPID& MakeInvalid();

    // Fills a VPIDSpec from the link flags and builds its word.
    static bool SetVPIDData(uint32_t& outWord, KVX3VideoFormat videoFormat, bool rgbDualLink, bool rgb48Bit,
                            bool outputLevelB, bool twoSampleInterleave, VPIDChannel channel, bool stampChannel,
                            bool sdi6G = false, bool sdi12G = false,
                            KVX3VPIDTransferCharacteristics transfer = KVX3_VPID_TC_SDR_TV,
                            KVX3VPIDColorimetry colorimetry = KVX3_VPID_Color_Rec709,
                            KVX3VPIDLuminance luminance = KVX3_VPID_Luminance_YCbCr,
                            KVX3VPIDRGBRange rgbRange = KVX3_VPID_Range_Narrow);
    // The same from a frame-buffer format (RGB formats as dual-link RGB, 16 as 48-bit RGB);
    // the two flags do not change the word.
    static bool SetVPIDData(uint32_t& outWord, KVX3VideoFormat videoFormat, KVX3FrameBufferFormat frameBufferFormat,
                            bool flag1, bool flag2, VPIDChannel channel, bool stampChannel);

    static bool VPIDStandardIsSingleLink(VPIDStandard standard);
    static bool VPIDStandardIsDualLink(VPIDStandard standard);
    static bool VPIDStandardIsQuadLink(VPIDStandard standard);
    static bool VPIDStandardIsOctLink(VPIDStandard standard);

    // Enumerator spellings ("" for values without one), the version digit and the
    // standards' display names.
    static std::string VersionString(VPIDVersion version);
    static std::string StandardString(VPIDStandard standard);
    static std::string PictureRateString(VPIDPictureRate rate);
    static std::string SamplingString(VPIDSampling sampling);
    static std::string ChannelString(VPIDChannel channel);
    static std::string DynamicRangeString(VPIDDynamicRange range);
    static std::string BitDepthString(VPIDBitDepth depth);
    static std::string LinkString(VPIDLink link);
    static std::string AudioString(VPIDAudio audio);
    static std::string VPIDVersionToString(VPIDVersion version);
    static std::string VPIDStandardToString(VPIDStandard standard);

private:
    // Byte 1 (standard) sits in bits 31-24, byte 2 (scan flags, transfer, rate) in 23-16, byte 3
    // (aspect, colorimetry, sampling) in 15-8 and byte 4 (channel, depth and flags) in 7-0.
    uint32_t mWord;
};

std::ostream& operator<<(std::ostream& out, const CKVX3VPID& vpid);
