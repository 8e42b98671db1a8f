// The fields of a payload identifier word and its texts.
#include "kvx3vpid.h"

#include <iomanip>
#include <sstream>

#include "kvx3utilsenumtext.h"
#include "kvx3utilsnames.h"
#include "kvx3vpidsets.h"

namespace {

// Bit positions of the word (byte 1 of ST 352 in bits 24-31).
constexpr uint32_t kVersionBit = 31, kStandardShift = 24;
// These four fields fill bits 16 to 23 completely: rate in 16-19, transfer in 20-21, then the two
// progressive flags.
constexpr uint32_t kTransportBit = 23, kPictureBit = 22, kTransferShift = 20, kRateShift = 16;
// Bits 15, 13 and 12 change meaning with the standard, so they are named by position and not by
// field.
constexpr uint32_t kBit15 = 15, kBit13 = 13, kBit12 = 12, kSamplingShift = 8;
// The channel takes bits 6-7 and the dual-link channel bits 5-7, so the two fields overlap and
// writing one changes the other.
constexpr uint32_t kChannelShift = 6, kDualLinkChannelShift = 5, kLuminanceBit = 4;

// Shifts the field down and masks it: for 0x89CA0001, shift 24 and width 8 give 0x89, while shift
// 16 and width 4 give 0xA. The width must stay below 32, as a 32-bit value cannot be shifted by
// 32.
uint32_t vpidBits(uint32_t word, uint32_t shift, uint32_t width)
{
    return (word >> shift) & ((1u << width) - 1);
}

// Clears the field, then puts in the new value, leaving the other bits alone. The second mask cuts
// off an oversized value so that it cannot spill into neighbours: writing 0x1A to the four bits at
// 16 of 0xFFFFFFFF gives 0xFFFAFFFF.
uint32_t vpidWithBits(uint32_t word, uint32_t shift, uint32_t width, uint32_t value)
{
    const uint32_t mask = ((1u << width) - 1) << shift;
    return (word & ~mask) | ((value << shift) & mask);
}

// Standards whose byte 3 carries the 16:9 flag in bit 13 and the colorimetry in bits 15 and 12.
constexpr uint8_t kAltByte3Standards[] = {0x85, 0x87, 0x8A, 0x96, 0x98};
constexpr uint8_t k3GaStandards[] = {0x88, 0x89, 0x94, 0x97};
constexpr uint8_t kMultiLink4320Standards[] = {0xD0, 0xD2};
// The lists are independent and must be edited one by one: 0x97 is here and in the 3Ga list, yet
// it is not among the standards with the alternate byte 3, while 0x96 and 0x98 are.
constexpr uint8_t kTsiStandards[] = {0x96, 0x97, 0x98};
// Decides the link count in the printed texts: a standard that is not listed here, even an unknown
// code, is shown as having multiple links.
constexpr uint8_t kSingleLinkStandards[] = {0x81, 0x83, 0x84, 0x85, 0x88, 0x89, 0x8B, 0x8C, 0x8D,
                                            0xB0, 0xB2, 0xB5, 0xC0, 0xC1, 0xC2, 0xCE, 0xCF};
constexpr uint8_t kDualLinkStandards[] = {0x82, 0x86, 0x87, 0x8A, 0x8E, 0x8F, 0x91, 0x92, 0x93,
                                          0x94, 0x95, 0x96, 0x98, 0xA1, 0xB4, 0xD0, 0xD1, 0xD2};
// The link lists are not exclusive. 0x98 and 0xD2 are also in the dual-link list, and 0xA2 is also
// in the eight-link list.
constexpr uint8_t kQuadLinkStandards[] = {0x90, 0x97, 0x98, 0x99, 0x9A, 0x9B, 0xA2, 0xD2};
constexpr uint8_t kOctLinkStandards[] = {0xA0, 0xA2};
// XYZ 4:4:4 is left out, so it is not treated as RGB and its range always reads as narrow.
constexpr uint8_t kRGBSamplings[] = {VPIDSampling_GBR_444, VPIDSampling_GBRA_4444, VPIDSampling_GBRD_4444};

// ---- texts: enumerator spelling and display text of every field value

constexpr KVX3EnumText kVersionTexts[] = {
    KVX3_ENUM_TEXT(VPIDVersion_0, "0"),
    KVX3_ENUM_TEXT(VPIDVersion_1, "1"),
};

// Where no friendlier wording is given, the display text repeats the end of the enumerator name,
// underscores included.
constexpr KVX3EnumText kVpidStandardTexts[] = {
    KVX3_ENUM_TEXT(VPIDStandard_Unknown, "Unknown"),
    KVX3_ENUM_TEXT(VPIDStandard_483_576, "Standard Definition"),
    KVX3_ENUM_TEXT(VPIDStandard_483_576_DualLink, "SD Dual Link?"),
    KVX3_ENUM_TEXT(VPIDStandard_483_576_540Mbs, "SD 540Mbs?"),
    KVX3_ENUM_TEXT(VPIDStandard_720, "720 Single Link"),
    KVX3_ENUM_TEXT(VPIDStandard_1080, "1080 Single Link"),
    KVX3_ENUM_TEXT(VPIDStandard_483_576_1485Mbs, "SD 1485Mbs?"),
    KVX3_ENUM_TEXT(VPIDStandard_1080_DualLink, "1080 Dual Link"),
    KVX3_ENUM_TEXT(VPIDStandard_720_3Ga, "720 3G Level A"),
    KVX3_ENUM_TEXT(VPIDStandard_1080_3Ga, "1080 3G Level A"),
    KVX3_ENUM_TEXT(VPIDStandard_1080_DualLink_3Gb, "1080 Dual Link 3G Level B"),
    KVX3_ENUM_TEXT(VPIDStandard_720_3Gb, "2x720 3G Level B"),
    KVX3_ENUM_TEXT(VPIDStandard_1080_3Gb, "2x1080 3G Level B"),
    KVX3_ENUM_TEXT(VPIDStandard_483_576_3Gb, "SD 3G Level B?"),
    KVX3_ENUM_TEXT(VPIDStandard_720_Stereo_3Gb, "720_Stereo_3Gb"),
    KVX3_ENUM_TEXT(VPIDStandard_1080_Stereo_3Gb, "1080_Stereo_3Gb"),
    KVX3_ENUM_TEXT(VPIDStandard_1080_QuadLink, "1080 Quad Link"),
    KVX3_ENUM_TEXT(VPIDStandard_720_Stereo_3Ga, "720_Stereo_3Ga"),
    KVX3_ENUM_TEXT(VPIDStandard_1080_Stereo_3Ga, "1080_Stereo_3Ga"),
    KVX3_ENUM_TEXT(VPIDStandard_1080_Stereo_DualLink_3Gb, "1080_Stereo_DualLink_3Gb"),
    KVX3_ENUM_TEXT(VPIDStandard_1080_Dual_3Ga, "1080 Dual Link 3Ga"),
    KVX3_ENUM_TEXT(VPIDStandard_1080_Dual_3Gb, "1080 Dual Link 3Gb"),
    KVX3_ENUM_TEXT(VPIDStandard_2160_DualLink, "2160 Dual Link"),
    KVX3_ENUM_TEXT(VPIDStandard_2160_QuadLink_3Ga, "2160 Quad Link 3Ga"),
    KVX3_ENUM_TEXT(VPIDStandard_2160_QuadDualLink_3Gb, "2160 Quad Dual Link 3Gb"),
    KVX3_ENUM_TEXT(VPIDStandard_1080_Stereo_Quad_3Ga, "1080_Stereo_Quad_3Ga"),
    KVX3_ENUM_TEXT(VPIDStandard_1080_Stereo_Quad_3Gb, "1080_Stereo_Quad_3Gb"),
    KVX3_ENUM_TEXT(VPIDStandard_2160_Stereo_Quad_3Gb, "2160_Stereo_Quad_3Gb"),
    KVX3_ENUM_TEXT(VPIDStandard_1080_OctLink, "1080 Octa Link"),
    KVX3_ENUM_TEXT(VPIDStandard_UHDTV1_Single_DualLink_10Gb, "UHDTV1_Single_DualLink_10Gb"),
    KVX3_ENUM_TEXT(VPIDStandard_UHDTV2_Quad_OctaLink_10Gb, "UHDTV2_Quad_OctaLink_10Gb"),
    KVX3_ENUM_TEXT(VPIDStandard_UHDTV1_MultiLink_10Gb, "UHDTV1_MultiLink_10Gb"),
    KVX3_ENUM_TEXT(VPIDStandard_UHDTV2_MultiLink_10Gb, "UHDTV2_MultiLink_10Gb"),
    KVX3_ENUM_TEXT(VPIDStandard_VC2, "VC2"),
    KVX3_ENUM_TEXT(VPIDStandard_720_1080_Stereo, "720_1080_Stereo"),
    KVX3_ENUM_TEXT(VPIDStandard_VC2_Level65_270Mbs, "VC2_Level65_270Mbs"),
    KVX3_ENUM_TEXT(VPIDStandard_4K_DCPIF_FSW709_10Gbs, "4K_DCPIF_FSW709_10Gbs"),
    KVX3_ENUM_TEXT(VPIDStandard_FT_2048x1556_Dual, "FT_2048x1556_Dual"),
    KVX3_ENUM_TEXT(VPIDStandard_FT_2048x1556_3Gb, "FT_2048x1556_3Gb"),
    KVX3_ENUM_TEXT(VPIDStandard_2160_Single_6Gb, "2160_Single_6Gb"),
    KVX3_ENUM_TEXT(VPIDStandard_1080_Single_6Gb, "1080_Single_6Gb"),
    KVX3_ENUM_TEXT(VPIDStandard_1080_AFR_Single_6Gb, "1080_AFR_Single_6Gb"),
    KVX3_ENUM_TEXT(VPIDStandard_2160_Single_12Gb, "2160_Single_12Gb"),
    KVX3_ENUM_TEXT(VPIDStandard_1080_10_12_AFR_Single_12Gb, "1080_10_12_AFR_Single_12Gb"),
    KVX3_ENUM_TEXT(VPIDStandard_4320_DualLink_12Gb, "4320_DualLink_12Gb"),
    KVX3_ENUM_TEXT(VPIDStandard_2160_DualLink_12Gb, "2160_DualLink_12Gb"),
    KVX3_ENUM_TEXT(VPIDStandard_4320_QuadLink_12Gb, "4320_QuadLink_12Gb"),
};

// Sixteen entries, one for each code the four-bit field can hold, so reserved rates also get a
// text.
constexpr KVX3EnumText kPictureRateTexts[] = {
    KVX3_ENUM_TEXT(VPIDPictureRate_None, "None"),
    KVX3_ENUM_TEXT(VPIDPictureRate_Reserved1, "Reserved1"),
    KVX3_ENUM_TEXT(VPIDPictureRate_2398, "23.98"),
    KVX3_ENUM_TEXT(VPIDPictureRate_2400, "24.00"),
    KVX3_ENUM_TEXT(VPIDPictureRate_4795, "47.95"),
    KVX3_ENUM_TEXT(VPIDPictureRate_2500, "25.00"),
    KVX3_ENUM_TEXT(VPIDPictureRate_2997, "29.97"),
    KVX3_ENUM_TEXT(VPIDPictureRate_3000, "30.00"),
    KVX3_ENUM_TEXT(VPIDPictureRate_4800, "48.00"),
    KVX3_ENUM_TEXT(VPIDPictureRate_5000, "50.00"),
    KVX3_ENUM_TEXT(VPIDPictureRate_5994, "59.94"),
    KVX3_ENUM_TEXT(VPIDPictureRate_6000, "60.00"),
    KVX3_ENUM_TEXT(VPIDPictureRate_ReservedC, "ReservedC"),
    KVX3_ENUM_TEXT(VPIDPictureRate_ReservedD, "ReservedD"),
    KVX3_ENUM_TEXT(VPIDPictureRate_ReservedE, "ReservedE"),
    KVX3_ENUM_TEXT(VPIDPictureRate_ReservedF, "ReservedF"),
};

constexpr KVX3EnumText kSamplingTexts[] = {
    KVX3_ENUM_TEXT(VPIDSampling_YUV_422, "YCbCr 4:2:2"),
    KVX3_ENUM_TEXT(VPIDSampling_YUV_444, "YCbCr 4:4:4"),
    KVX3_ENUM_TEXT(VPIDSampling_GBR_444, "GBR 4:4:4"),
    KVX3_ENUM_TEXT(VPIDSampling_YUV_420, "YCbCr 4:2:0"),
    KVX3_ENUM_TEXT(VPIDSampling_YUVA_4224, "YCbCrA 4:2:2:4"),
    KVX3_ENUM_TEXT(VPIDSampling_YUVA_4444, "YCbCrA 4:4:4:4"),
    KVX3_ENUM_TEXT(VPIDSampling_GBRA_4444, "GBRA 4:4:4:4"),
    KVX3_ENUM_TEXT(VPIDSampling_Reserved7, "Reserved7"),
    KVX3_ENUM_TEXT(VPIDSampling_YUVD_4224, "YCbCrD 4:2:2:4"),
    KVX3_ENUM_TEXT(VPIDSampling_YUVD_4444, "YCbCrD 4:4:4:4"),
    KVX3_ENUM_TEXT(VPIDSampling_GBRD_4444, "GBRD 4:4:4:4"),
    KVX3_ENUM_TEXT(VPIDSampling_ReservedB, "ReservedB"),
    KVX3_ENUM_TEXT(VPIDSampling_ReservedC, "ReservedC"),
    KVX3_ENUM_TEXT(VPIDSampling_ReservedD, "ReservedD"),
    KVX3_ENUM_TEXT(VPIDSampling_ReservedE, "ReservedE"),
    KVX3_ENUM_TEXT(VPIDSampling_XYZ_444, "XYZ 4:4:4"),
};

// Eight entries are needed for the three-bit dual-link channel; GetChannel reads two bits and can
// reach just the first four values.
constexpr KVX3EnumText kVpidChannelTexts[] = {
    KVX3_ENUM_TEXT(VPIDChannel_1, "1"), KVX3_ENUM_TEXT(VPIDChannel_2, "2"), KVX3_ENUM_TEXT(VPIDChannel_3, "3"),
    KVX3_ENUM_TEXT(VPIDChannel_4, "4"), KVX3_ENUM_TEXT(VPIDChannel_5, "5"), KVX3_ENUM_TEXT(VPIDChannel_6, "6"),
    KVX3_ENUM_TEXT(VPIDChannel_7, "7"), KVX3_ENUM_TEXT(VPIDChannel_8, "8"),
};

// Used by DynamicRangeString alone, with a value that the caller supplies; the printing methods do
// not show it.
constexpr KVX3EnumText kDynamicRangeTexts[] = {
    KVX3_ENUM_TEXT(VPIDDynamicRange_100, "100"),
    KVX3_ENUM_TEXT(VPIDDynamicRange_200, "200"),
    KVX3_ENUM_TEXT(VPIDDynamicRange_400, "400"),
    KVX3_ENUM_TEXT(VPIDDynamicRange_Reserved3, "Reserved3"),
};

// The two Full entries matter beyond the text: GetRGBRange derives the range from them.
constexpr KVX3EnumText kBitDepthTexts[] = {
    KVX3_ENUM_TEXT(VPIDBitDepth_10_Full, "10 Full"),
    KVX3_ENUM_TEXT(VPIDBitDepth_10, "10"),
    KVX3_ENUM_TEXT(VPIDBitDepth_12, "12"),
    KVX3_ENUM_TEXT(VPIDBitDepth_12_Full, "12 Full"),
};

constexpr KVX3EnumText kLinkTexts[] = {
    KVX3_ENUM_TEXT(VPIDLink_1, "1"), KVX3_ENUM_TEXT(VPIDLink_2, "2"), KVX3_ENUM_TEXT(VPIDLink_3, "3"),
    KVX3_ENUM_TEXT(VPIDLink_4, "4"), KVX3_ENUM_TEXT(VPIDLink_5, "5"), KVX3_ENUM_TEXT(VPIDLink_6, "6"),
    KVX3_ENUM_TEXT(VPIDLink_7, "7"), KVX3_ENUM_TEXT(VPIDLink_8, "8"),
};

constexpr KVX3EnumText kAudioTexts[] = {
    KVX3_ENUM_TEXT(VPIDAudio_Unknown, "Unknown"),
    KVX3_ENUM_TEXT(VPIDAudio_Copied, "Copied"),
    KVX3_ENUM_TEXT(VPIDAudio_Additional, "Additional"),
    KVX3_ENUM_TEXT(VPIDAudio_Reserved, "Reserved"),
};

constexpr KVX3EnumText kTransferTexts[] = {
    KVX3_ENUM_TEXT(KVX3_VPID_TC_SDR_TV, "SDR"),
    KVX3_ENUM_TEXT(KVX3_VPID_TC_HLG, "HLG"),
    KVX3_ENUM_TEXT(KVX3_VPID_TC_PQ, "PQ"),
    KVX3_ENUM_TEXT(KVX3_VPID_TC_Unspecified, "Unspecified"),
};

// The VANC value is displayed as "Reserved", so the display text cannot be used to find the
// enumerator name.
constexpr KVX3EnumText kColorimetryTexts[] = {
    KVX3_ENUM_TEXT(KVX3_VPID_Color_Rec709, "Rec709"),
    KVX3_ENUM_TEXT(KVX3_VPID_Color_VANC, "Reserved"),
    KVX3_ENUM_TEXT(KVX3_VPID_Color_UHDTV, "UHDTV"),
    KVX3_ENUM_TEXT(KVX3_VPID_Color_Unknown, "Unknown"),
};

constexpr KVX3EnumText kLuminanceTexts[] = {
    KVX3_ENUM_TEXT(KVX3_VPID_Luminance_YCbCr, "YCbCr"),
    KVX3_ENUM_TEXT(KVX3_VPID_Luminance_ICtCp, "ICtCp"),
};

constexpr KVX3EnumText kRGBRangeTexts[] = {
    KVX3_ENUM_TEXT(KVX3_VPID_Range_Narrow, "Narrow"),
    KVX3_ENUM_TEXT(KVX3_VPID_Range_Full, "Full"),
};

// N is deduced from the array, so a table can grow without a length to update. The last argument
// selects the display text.
template <size_t N>
std::string vpidDisplay(const KVX3EnumText (&table)[N], uint32_t value)
{
    return KVX3EnumTextOf(table, value, true);
}

// Same lookup as vpidDisplay, but false selects the enumerator spelling.
template <size_t N>
std::string vpidSpelling(const KVX3EnumText (&table)[N], uint32_t value)
{
    return KVX3EnumTextOf(table, value, false);
}

// Formats in a stream of its own, so the hex, fill and case settings do not reach the caller's
// stream. The result has eight digits at least: 0x81 becomes 0x00000081.
std::string vpidHex(uint32_t word)
{
    std::ostringstream oss;
    oss << "0x" << std::hex << std::uppercase << std::setw(8) << std::setfill('0') << word;
    return oss.str();
}

const char* vpidYesNo(bool flag, const char* yes, const char* no)
{
    return flag ? yes : no;
}

}  // namespace

// ---- the word

CKVX3VPID& CKVX3VPID::operator=(const CKVX3VPID& other)
{
    if (this != &other)
        mWord = other.mWord;
    return *this;
}

CKVX3VPID::~CKVX3VPID() = default;

uint32_t CKVX3VPID::GetVPID() const
{
    return mWord;
}

// Replaces all fields at once and checks nothing. Like the other setters, it returns the object so
// that calls can be chained.
CKVX3VPID& CKVX3VPID::SetVPID(uint32_t word)
{
    mWord = word;
    return *this;
}

VPIDVersion CKVX3VPID::GetVersion() const
{
    return VPIDVersion(vpidBits(mWord, kVersionBit, 1));
}

CKVX3VPID& CKVX3VPID::SetVersion(VPIDVersion version)
{
    mWord = vpidWithBits(mWord, kVersionBit, 1, uint32_t(version));
    return *this;
}

// Looks at the version bit alone; a word with an unknown standard or reserved rate still counts as
// valid.
bool CKVX3VPID::IsValid() const
{
    return GetVersion() == VPIDVersion_1;
}

// Clears the whole word, not just the version bit, so the other fields are lost and cannot be
// recovered by setting the version again.
CKVX3VPID& CKVX3VPID::MakeInvalid()
{
    return SetVPID(0);
}

// The cast does not check the byte, so the result may be a code that has no enumerator.
VPIDStandard CKVX3VPID::GetStandard() const
{
    return VPIDStandard(vpidBits(mWord, kStandardShift, 8));
}

// Set the standard before the aspect flag and colorimetry, because it decides where those two are
// stored. Bits already written are not moved: a 16:9 flag set in bit 15 under 0x89 would be looked
// for in bit 13 after a change to 0x85.
CKVX3VPID& CKVX3VPID::SetStandard(VPIDStandard standard)
{
    mWord = vpidWithBits(mWord, kStandardShift, 8, uint32_t(standard));
    return *this;
}

bool CKVX3VPID::IsStandard3Ga() const
{
    return KVX3VPIDIsOneOf(GetStandard(), k3GaStandards);
}

bool CKVX3VPID::IsStandardMultiLink4320() const
{
    return KVX3VPIDIsOneOf(GetStandard(), kMultiLink4320Standards);
}

bool CKVX3VPID::IsStandardTwoSampleInterleave() const
{
    return KVX3VPIDIsOneOf(GetStandard(), kTsiStandards);
}

// Transport and picture are separate flags because a progressive picture can be carried on an
// interlaced transport. Setting one leaves the other as it was.
bool CKVX3VPID::GetProgressiveTransport() const
{
    return vpidBits(mWord, kTransportBit, 1);
}

CKVX3VPID& CKVX3VPID::SetProgressiveTransport(bool progressive)
{
    // The bool converts to 0 or 1, which fits the one-bit field exactly.
    mWord = vpidWithBits(mWord, kTransportBit, 1, progressive);
    return *this;
}

bool CKVX3VPID::GetProgressivePicture() const
{
    return vpidBits(mWord, kPictureBit, 1);
}

CKVX3VPID& CKVX3VPID::SetProgressivePicture(bool progressive)
{
    mWord = vpidWithBits(mWord, kPictureBit, 1, progressive);
    return *this;
}

KVX3VPIDTransferCharacteristics CKVX3VPID::GetTransferCharacteristics() const
{
    // Two bits give four values, and the transfer table has a text for each.
    return KVX3VPIDTransferCharacteristics(vpidBits(mWord, kTransferShift, 2));
}

CKVX3VPID& CKVX3VPID::SetTransferCharacteristics(KVX3VPIDTransferCharacteristics transfer)
{
    mWord = vpidWithBits(mWord, kTransferShift, 2, uint32_t(transfer));
    return *this;
}

VPIDPictureRate CKVX3VPID::GetPictureRate() const
{
    return VPIDPictureRate(vpidBits(mWord, kRateShift, 4));
}

CKVX3VPID& CKVX3VPID::SetPictureRate(VPIDPictureRate rate)
{
    mWord = vpidWithBits(mWord, kRateShift, 4, uint32_t(rate));
    return *this;
}

bool CKVX3VPID::GetImageAspect16x9() const
{
    // The standard picks the bit: 0x85002000 has the flag set, as 0x85 uses bit 13, but 0x89002000
    // does not, as 0x89 uses bit 15 and bit 13 there belongs to the colorimetry.
    const bool alternate = KVX3VPIDIsOneOf(GetStandard(), kAltByte3Standards);
    return vpidBits(mWord, alternate ? kBit13 : kBit15, 1);
}

CKVX3VPID& CKVX3VPID::SetImageAspect16x9(bool is16x9)
{
    // Must use the same test as GetImageAspect16x9, or a flag that was set would not read back.
    const bool alternate = KVX3VPIDIsOneOf(GetStandard(), kAltByte3Standards);
    mWord = vpidWithBits(mWord, alternate ? kBit13 : kBit15, 1, is16x9);
    return *this;
}

KVX3VPIDColorimetry CKVX3VPID::GetColorimetry() const
{
    // The alternate layout splits the value around the aspect flag: bit 15 is the high bit and bit
    // 12 the low one. 0x85008000 gives 2, the same value that 0x89002000 gives through the
    // adjacent bits 12 and 13 below.
    if (KVX3VPIDIsOneOf(GetStandard(), kAltByte3Standards))
        return KVX3VPIDColorimetry((vpidBits(mWord, kBit15, 1) << 1) | vpidBits(mWord, kBit12, 1));
    return KVX3VPIDColorimetry(vpidBits(mWord, kBit12, 2));
}

CKVX3VPID& CKVX3VPID::SetColorimetry(KVX3VPIDColorimetry colorimetry)
{
    const uint32_t value = uint32_t(colorimetry);
    // value >> 1 goes to bit 15, and vpidWithBits cuts value down to its low bit for bit 12, so 3
    // sets 0x9000. Bit 13 is left alone, which keeps the aspect flag. In the other layout bits 12
    // and 13 are written and bit 15 keeps the flag.
    if (KVX3VPIDIsOneOf(GetStandard(), kAltByte3Standards))
        mWord = vpidWithBits(vpidWithBits(mWord, kBit15, 1, value >> 1), kBit12, 1, value);
    else
        mWord = vpidWithBits(mWord, kBit12, 2, value);
    return *this;
}

VPIDSampling CKVX3VPID::GetSampling() const
{
    return VPIDSampling(vpidBits(mWord, kSamplingShift, 4));
}

CKVX3VPID& CKVX3VPID::SetSampling(VPIDSampling sampling)
{
    mWord = vpidWithBits(mWord, kSamplingShift, 4, uint32_t(sampling));
    return *this;
}

bool CKVX3VPID::IsRGBSampling() const
{
    return KVX3VPIDIsOneOf(GetSampling(), kRGBSamplings);
}

// Reads the upper two bits of the dual-link channel field. After a dual-link channel value of 5,
// stored as 0xA0, this returns 2.
VPIDChannel CKVX3VPID::GetChannel() const
{
    return VPIDChannel(vpidBits(mWord, kChannelShift, 2));
}

// Values above 3 do not fit and lose their high bits, so 4 is stored as 0. Bit 5 is not touched,
// so an earlier dual-link channel can leave its low bit behind.
CKVX3VPID& CKVX3VPID::SetChannel(VPIDChannel channel)
{
    mWord = vpidWithBits(mWord, kChannelShift, 2, uint32_t(channel));
    return *this;
}

VPIDChannel CKVX3VPID::GetDualLinkChannel() const
{
    return VPIDChannel(vpidBits(mWord, kDualLinkChannelShift, 3));
}

// Overwrites what SetChannel stored, since bits 6 and 7 are shared; use the setter that suits the
// standard, and not both.
CKVX3VPID& CKVX3VPID::SetDualLinkChannel(VPIDChannel channel)
{
    mWord = vpidWithBits(mWord, kDualLinkChannelShift, 3, uint32_t(channel));
    return *this;
}

KVX3VPIDLuminance CKVX3VPID::GetLuminance() const
{
    return KVX3VPIDLuminance(vpidBits(mWord, kLuminanceBit, 1));
}

// Bit 4 lies just below the dual-link channel field, so the two can be set in either order.
CKVX3VPID& CKVX3VPID::SetLuminance(KVX3VPIDLuminance luminance)
{
    mWord = vpidWithBits(mWord, kLuminanceBit, 1, uint32_t(luminance));
    return *this;
}

VPIDBitDepth CKVX3VPID::GetBitDepth() const
{
    return VPIDBitDepth(vpidBits(mWord, 0, 2));
}

CKVX3VPID& CKVX3VPID::SetBitDepth(VPIDBitDepth depth)
{
    mWord = vpidWithBits(mWord, 0, 2, uint32_t(depth));
    return *this;
}

// The range is not stored in a field of its own: it follows from sampling and bit depth. A
// full-range depth code reads as narrow when the sampling is not RGB.
KVX3VPIDRGBRange CKVX3VPID::GetRGBRange() const
{
    const VPIDBitDepth depth = GetBitDepth();
    const bool full = depth == VPIDBitDepth_10_Full || depth == VPIDBitDepth_12_Full;
    return (IsRGBSampling() && full) ? KVX3_VPID_Range_Full : KVX3_VPID_Range_Narrow;
}

// Rewrites the bit depth code, so sampling and depth must be set first. A request for full range
// on non-RGB sampling is stored as narrow without any notice, and a later SetBitDepth can undo the
// range.
CKVX3VPID& CKVX3VPID::SetRGBRange(KVX3VPIDRGBRange range)
{
    const bool full = range == KVX3_VPID_Range_Full && IsRGBSampling();
    const VPIDBitDepth depth = GetBitDepth();
    // Keeps the depth and changes just its range: both 10-bit codes stay 10-bit, and the remaining
    // two codes, both 12-bit, take the last line.
    if (depth == VPIDBitDepth_10_Full || depth == VPIDBitDepth_10)
        return SetBitDepth(full ? VPIDBitDepth_10_Full : VPIDBitDepth_10);
    return SetBitDepth(full ? VPIDBitDepth_12_Full : VPIDBitDepth_12);
}

bool CKVX3VPID::VPIDStandardIsSingleLink(VPIDStandard standard)
{
    return KVX3VPIDIsOneOf(standard, kSingleLinkStandards);
}

// Can be true together with VPIDStandardIsQuadLink, as for 0x98, so the order of the tests matters
// to a caller that wants one answer.
bool CKVX3VPID::VPIDStandardIsDualLink(VPIDStandard standard)
{
    return KVX3VPIDIsOneOf(standard, kDualLinkStandards);
}

bool CKVX3VPID::VPIDStandardIsQuadLink(VPIDStandard standard)
{
    return KVX3VPIDIsOneOf(standard, kQuadLinkStandards);
}

bool CKVX3VPID::VPIDStandardIsOctLink(VPIDStandard standard)
{
    return KVX3VPIDIsOneOf(standard, kOctLinkStandards);
}

// ---- texts

std::string CKVX3VPID::VersionString(VPIDVersion version) { return vpidSpelling(kVersionTexts, version); }
// The functions named ...String return the enumerator spelling, while the ...ToString ones below
// return the display text from the same tables.
std::string CKVX3VPID::StandardString(VPIDStandard standard) { return vpidSpelling(kVpidStandardTexts, standard); }
std::string CKVX3VPID::PictureRateString(VPIDPictureRate rate) { return vpidSpelling(kPictureRateTexts, rate); }
std::string CKVX3VPID::SamplingString(VPIDSampling sampling) { return vpidSpelling(kSamplingTexts, sampling); }
std::string CKVX3VPID::ChannelString(VPIDChannel channel) { return vpidSpelling(kVpidChannelTexts, channel); }
std::string CKVX3VPID::DynamicRangeString(VPIDDynamicRange range) { return vpidSpelling(kDynamicRangeTexts, range); }
std::string CKVX3VPID::BitDepthString(VPIDBitDepth depth) { return vpidSpelling(kBitDepthTexts, depth); }
std::string CKVX3VPID::LinkString(VPIDLink link) { return vpidSpelling(kLinkTexts, link); }
std::string CKVX3VPID::AudioString(VPIDAudio audio) { return vpidSpelling(kAudioTexts, audio); }
std::string CKVX3VPID::VPIDVersionToString(VPIDVersion version) { return vpidDisplay(kVersionTexts, version); }
std::string CKVX3VPID::VPIDStandardToString(VPIDStandard standard) { return vpidDisplay(kVpidStandardTexts, standard); }

std::ostream& CKVX3VPID::Print(std::ostream& out) const
{
    out << "VPID " << vpidHex(GetVPID());
    // Sets the caller's stream to decimal, space fill and lower case. These settings stay in force
    // after the call.
    out << std::dec << std::setfill(' ') << std::nouppercase;
    out << ": v" << VPIDVersionToString(GetVersion());
    // Without a valid version the other fields have no agreed meaning, so the line ends after the
    // version.
    if (!IsValid())
        return out;
    // The standard is read once, for its name and for the link count. The other fields are decoded
    // by their getters, so the text follows the same layout rules as the rest of the class.
    const VPIDStandard standard = GetStandard();
    out << " " << VPIDStandardToString(standard) << " " << KVX3VideoFormatToString(GetVideoFormat(), false)
        << " rate=" << vpidDisplay(kPictureRateTexts, GetPictureRate()) << " samp=" << vpidDisplay(kSamplingTexts, GetSampling())
        << " chan=" << vpidDisplay(kVpidChannelTexts, GetChannel())
        << " links=" << (VPIDStandardIsSingleLink(standard) ? "1" : "mult")
        << " bitd=" << vpidDisplay(kBitDepthTexts, GetBitDepth()) << " 3Ga=" << vpidYesNo(IsStandard3Ga(), "Y", "N")
        << " tsi=" << vpidYesNo(IsStandardTwoSampleInterleave(), "Y", "N")
        << " 16x9=" << vpidYesNo(GetImageAspect16x9(), "Y", "N")
        << " xfer=" << vpidDisplay(kTransferTexts, GetTransferCharacteristics())
        << " colo=" << vpidDisplay(kColorimetryTexts, GetColorimetry())
        << " lumi=" << vpidDisplay(kLuminanceTexts, GetLuminance()) << " rng=" << vpidDisplay(kRGBRangeTexts, GetRGBRange());
    return out;
}

// Shows the same fields as Print, one to a line. It does not reset the stream's format as Print
// does, which is harmless to the hex word because that arrives as a finished string.
std::ostream& CKVX3VPID::PrintPretty(std::ostream& out) const
{
    out << "VPID " << vpidHex(GetVPID()) << std::endl;
    out << "Version = " << VPIDVersionToString(GetVersion()) << std::endl;
    if (!IsValid())
        return out;
    const VPIDStandard standard = GetStandard();
    out << "Standard =\t" << VPIDStandardToString(standard) << std::endl
        << "Format =  " << KVX3VideoFormatToString(GetVideoFormat(), false) << std::endl
        << "Frame Rate = " << vpidDisplay(kPictureRateTexts, GetPictureRate()) << std::endl
        << "Sampling = " << vpidDisplay(kSamplingTexts, GetSampling()) << std::endl
        << "Channel = " << vpidDisplay(kVpidChannelTexts, GetChannel()) << std::endl
        << "Links = " << (VPIDStandardIsSingleLink(standard) ? "1" : "mult") << std::endl
        << "Bit Depth =" << vpidDisplay(kBitDepthTexts, GetBitDepth()) << std::endl
        << "3Ga= " << vpidYesNo(IsStandard3Ga(), "Y", "N") << std::endl
        << "TSI = " << vpidYesNo(IsStandardTwoSampleInterleave(), "Y", "N") << std::endl
        << "16x9 = " << vpidYesNo(GetImageAspect16x9(), "Y", "N") << std::endl
        << "Xfer Char = " << vpidDisplay(kTransferTexts, GetTransferCharacteristics()) << std::endl
        << "Colorimetry =" << vpidDisplay(kColorimetryTexts, GetColorimetry()) << std::endl
        << "Luminance = " << vpidDisplay(kLuminanceTexts, GetLuminance()) << std::endl
        << "RGB Range = " << vpidDisplay(kRGBRangeTexts, GetRGBRange()) << std::endl;
    return out;
}

// Appends to the list without clearing it, so rows already there are kept, and returns the same
// list so that the call can be nested. An invalid word adds two rows, the raw value and the
// version.
ORVULabelValueList& CKVX3VPID::GetInfo(ORVULabelValueList& list) const
{
    ORVUSystemInfo::append(list, "Raw Value", vpidHex(GetVPID()));
    ORVUSystemInfo::append(list, "Version", VPIDVersionToString(GetVersion()));
    if (!IsValid())
        return list;
    const VPIDStandard standard = GetStandard();
    ORVUSystemInfo::append(list, "Standard", VPIDStandardToString(standard));
    ORVUSystemInfo::append(list, "Video Format", KVX3VideoFormatToString(GetVideoFormat(), false));
    // Unlike the two print methods, the list also shows the transport and picture flags.
    ORVUSystemInfo::append(list, "Progressive Transport", vpidYesNo(GetProgressiveTransport(), "Yes", "No"));
    ORVUSystemInfo::append(list, "Progressive Picture", vpidYesNo(GetProgressivePicture(), "Yes", "No"));
    ORVUSystemInfo::append(list, "Frame Rate", vpidDisplay(kPictureRateTexts, GetPictureRate()));
    ORVUSystemInfo::append(list, "Sampling", vpidDisplay(kSamplingTexts, GetSampling()));
    ORVUSystemInfo::append(list, "Channel", vpidDisplay(kVpidChannelTexts, GetChannel()));
    // Uses the single-link list alone, so "multiple" stands for two, four or eight links and also
    // for an unknown standard.
    ORVUSystemInfo::append(list, "Links", VPIDStandardIsSingleLink(standard) ? "1" : "multiple");
    ORVUSystemInfo::append(list, "Bit Depth", vpidDisplay(kBitDepthTexts, GetBitDepth()));
    ORVUSystemInfo::append(list, "3Ga", vpidYesNo(IsStandard3Ga(), "Yes", "No"));
    ORVUSystemInfo::append(list, "Two Sample Interleave", vpidYesNo(IsStandardTwoSampleInterleave(), "Yes", "No"));
    ORVUSystemInfo::append(list, "Aspect Ratio", vpidYesNo(GetImageAspect16x9(), "16x9", "4x3"));
    ORVUSystemInfo::append(list, "Xfer Characteristics", vpidDisplay(kTransferTexts, GetTransferCharacteristics()));
    ORVUSystemInfo::append(list, "Colorimetry", vpidDisplay(kColorimetryTexts, GetColorimetry()));
    ORVUSystemInfo::append(list, "Luminance", vpidDisplay(kLuminanceTexts, GetLuminance()));
    ORVUSystemInfo::append(list, "RGB Range", vpidDisplay(kRGBRangeTexts, GetRGBRange()));
    return list;
}

std::string CKVX3VPID::AsString(bool detailed) const
{
    if (detailed)
    {
        ORVULabelValueList list;
        // GetInfo returns a reference to the local list, which is still alive here because
        // ToString builds its string before the function ends.
        return ORVUSystemInfo::ToString(GetInfo(list), 0, 3);
    }
    std::ostringstream oss;
    // The private stream means that the format settings made by Print affect nothing outside.
    Print(oss);
    return oss.str();
}

// Gives the one-line form, and so also leaves the stream with the settings that Print makes.
std::ostream& operator<<(std::ostream& out, const CKVX3VPID& vpid)
{
    return vpid.Print(out);
}
