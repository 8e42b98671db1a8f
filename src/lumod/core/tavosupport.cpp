/*
 * Translates between the device library's enums, the REST schema's enum values and display texts.
 * The conversions are stateless: they look values up in constant tables or compare bare schema
 * numbers, so the tables and numbers have to stay in step with the schema and the device enums.
 * Input outside a table gives a fallback value or "Unknown" instead of an error. Several
 * conversions fold variants together, so a value sent there and back can return as its plain form.
 */
#include "tavosupport.h"

#include "kvx3utilsnames.h"
#include "stage_sources.h"

#include <algorithm>
#include <iterator>

namespace TavoSupport {

namespace {

KVX3VideoFormat fmt(uint32_t n)
{
    return static_cast<KVX3VideoFormat>(n);
}

template <size_t N>
bool inSet(const uint32_t (&set)[N], KVX3VideoFormat format)
{
    // The formats are compared as plain numbers, so the sets below can be written without enum
    // names.
    return std::find(std::begin(set), std::end(set), static_cast<uint32_t>(format)) != std::end(set);
}

// The text of entry n of a table of texts, "Unknown" outside it.
template <size_t N>
std::string textOf(const char* const (&table)[N], long n)
{
    // N is cast to long so that the comparison stays signed; a negative n is then caught by the
    // first test and not turned into a huge index.
    return n >= 0 && n < static_cast<long>(N) ? table[n] : "Unknown";
}

// The text of value n in a table of (value, text) rows, "Unknown" when none.
struct NumberedText {
    int value;
    const char* text;
};

template <size_t N>
std::string textFor(const NumberedText (&table)[N], int value)
{
    // The rows need no order and may leave gaps, unlike the tables textOf indexes.
    for (const NumberedText& row : table) {
        if (row.value == value)
            return row.text;
    }
    return "Unknown";
}

// REST video formats 3..52 and their device formats, in schema order.
constexpr uint32_t kVideoFormats[] = {
    17, 4, 5, 1, 2, 3, 6, 7, 28, 29, 30, 11, 12, 10, 8, 9, 23, 24, 25, 13, 14, 26, 112, 113,
    115, 116, 114, 111, 110, 15, 16, 27, 203, 204, 205, 206, 207, 210, 211, 212, 253, 254, 255,
    256, 257, 260, 261, 262, 263, 264,
};
// The REST value is the table position plus this: format 4 stands at position 1 and is REST value
// 4. A format put in the middle of kVideoFormats would therefore shift the value of every one
// after it.
constexpr int kFirstVideoFormat = 3;

// The four sets kSdiHD to kSdi12g sort formats by the link rate they need on a single link, and
// they share no format. One that is in none of them makes all four single-link tests false.
constexpr uint32_t kSdiHD[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 26,
                               27, 28, 29, 30, 112, 113};
constexpr uint32_t kSdi3g[] = {18, 19, 20, 23, 24, 25, 110, 111, 114, 115, 116, 117, 118, 119,
                               120, 121};
constexpr uint32_t kSdi6g[] = {203, 204, 205, 206, 207, 253, 254, 255, 256, 257};
constexpr uint32_t kSdi12g[] = {210, 211, 212, 260, 261, 262, 263, 264};
// kSdi12g without 260 and 261, the 47.95 and 48 Hz forms.
constexpr uint32_t kSdiHighRate12g[] = {210, 211, 212, 262, 263, 264};
// The interlaced formats 1..3 and the PsF ones, whose progressive pictures travel in an interlaced
// transport.
constexpr uint32_t kNotProgressiveTransport[] = {1, 2, 3, 6, 7, 15, 16, 27, 28, 29, 30};
constexpr uint32_t kLevelA3g[] = {23, 24, 25, 110, 111, 114, 115, 116};

} // namespace

// Format 18 becomes 23, found at position 16, and gives REST value 19. Converting 19 back gives
// 23, so the level-B choice is lost here and has to be carried separately, as convertToSDI's flag.
// A format not in the table gives 2.
OAIVideoFormat convertToOAI(KVX3VideoFormat format)
{
    // Level-B forms name the same pictures as their level-A forms.
    static const struct {
        uint32_t levelB, levelA;
    } kLevelB[] = {{18, 23}, {19, 24}, {20, 25}, {117, 115}, {118, 116}, {119, 114}, {120, 111}, {121, 110}};
    uint32_t f = format;
    // No level-A number appears in the level-B column, so going on after a match cannot change f a
    // second time.
    for (const auto& b : kLevelB) {
        if (b.levelB == f)
            f = b.levelA;
    }
    const auto* it = std::find(std::begin(kVideoFormats), std::end(kVideoFormats), f);
    const int value = (f != 0 && it != std::end(kVideoFormats))
                          ? kFirstVideoFormat + static_cast<int>(it - std::begin(kVideoFormats))
                          : 2;
    return oaiEnum<OAIVideoFormat>(value);
}

KVX3VideoFormat convertToKVX3(const OAIVideoFormat& format)
{
    // REST values 1 and 2 give a negative position and 53 gives 50, one past the end; these all
    // end as KVX3_FORMAT_UNKNOWN.
    const int i = static_cast<int>(format.getValue()) - kFirstVideoFormat;
    return i >= 0 && i < static_cast<int>(std::size(kVideoFormats)) ? fmt(kVideoFormats[i])
                                                                    : KVX3_FORMAT_UNKNOWN;
}

OAITransfer convertToOAI(KVX3VPIDTransferCharacteristics transfer)
{
    // Transfers 0, 1 and 2 become 2, 3 and 4; anything higher becomes 1. The reverse below turns
    // 1, and whatever else lies outside 2..4, into 3.
    return oaiEnum<OAITransfer>(transfer <= 2 ? static_cast<int>(transfer) + 2 : 1);
}

KVX3VPIDTransferCharacteristics convertToKVX3VPID(const OAITransfer& transfer)
{
    const int v = transfer.getValue();
    return static_cast<KVX3VPIDTransferCharacteristics>(v >= 2 && v <= 4 ? v - 2 : 3);
}

OAIColorimetry convertToOAI(KVX3VPIDColorimetry colorimetry)
{
    // Only UHDTV has a value of its own here; the other colorimetries all read as 2 and come back
    // as Rec709.
    return oaiEnum<OAIColorimetry>(colorimetry == KVX3_VPID_Color_UHDTV ? 3 : 2);
}

KVX3VPIDColorimetry convertToKVX3VPID(const OAIColorimetry& colorimetry)
{
    return colorimetry.getValue() == 3 ? KVX3_VPID_Color_UHDTV : KVX3_VPID_Color_Rec709;
}

OAIColorSpace convertToOAI(VPIDSampling sampling)
{
    // The GBR forms with a fourth channel count as plain RGB, so GBRA 4:4:4:4 comes back from the
    // reverse as GBR 4:4:4.
    const bool rgb = sampling == VPIDSampling_GBR_444 || sampling == VPIDSampling_GBRA_4444
                     || sampling == VPIDSampling_GBRD_4444;
    return oaiEnum<OAIColorSpace>(rgb ? 3 : 2);
}

VPIDSampling convertToKVX3VPID(const OAIColorSpace& colorSpace)
{
    return colorSpace.getValue() == 3 ? VPIDSampling_GBR_444 : VPIDSampling_YUV_422;
}

OAIBitDepth convertToOAIBitDepth(VPIDBitDepth depth, bool hd)
{
    // With hd the depth code carries only the range, as VPIDBitDepth_12_Full does there, so it
    // must not be read as twelve bits.
    const bool twelve = !hd && (depth == VPIDBitDepth_12 || depth == VPIDBitDepth_12_Full);
    return oaiEnum<OAIBitDepth>(twelve ? 3 : 2);
}

OAIRgbRange convertToOAIRgbRange(VPIDBitDepth depth, bool hd)
{
    // Undoes convertToKVX3VPID for depth and range, and the two must change together. With hd,
    // range 3 is written as VPIDBitDepth_12_Full and read back here as 3; without hd, both _Full
    // depths mean range 3.
    const bool narrow = hd ? depth == VPIDBitDepth_12_Full
                           : depth == VPIDBitDepth_10_Full || depth == VPIDBitDepth_12_Full;
    return oaiEnum<OAIRgbRange>(narrow ? 3 : 2);
}

VPIDBitDepth convertToKVX3VPID(const OAIBitDepth& depth, const OAIRgbRange& range, bool hd)
{
    const bool full = range.getValue() == 2;
    const bool twelve = depth.getValue() == 3;
    // The requested depth is ignored with hd: depth 3 with range 2 gives VPIDBitDepth_10, which
    // reads back as depth 2.
    if (hd)
        return full ? VPIDBitDepth_10 : VPIDBitDepth_12_Full;
    if (full)
        return twelve ? VPIDBitDepth_12 : VPIDBitDepth_10;
    return twelve ? VPIDBitDepth_12_Full : VPIDBitDepth_10_Full;
}

KVX3VPIDRGBRange convertToKVX3VPID(const OAIRgbRange& range)
{
    return range.getValue() == 3 ? KVX3_VPID_Range_Full : KVX3_VPID_Range_Narrow;
}

OAIColorSpace convertToOAIColorSpace(KVX3HDMIColorSpace colorSpace, bool is420)
{
    if (colorSpace == 1)
        return oaiEnum<OAIColorSpace>(3);
    // is420 counts only together with color space 2; with another color space the flag is ignored.
    return oaiEnum<OAIColorSpace>(colorSpace == 2 && is420 ? 4 : 2);
}

OAIBitDepth convertToOAIBitDepth(KVX3HDMIBitDepth depth)
{
    // Depth 0 gives 4 and depth 2 gives 3; the rest, unexpected numbers included, fall to 2.
    return oaiEnum<OAIBitDepth>(depth == 0 ? 4 : depth == 2 ? 3 : 2);
}

OAIConnection convertToOAIConnection(KVX3HDMIProtocol protocol)
{
    // Protocols 0 and 1 give 2 and 3; any other number gives 1.
    return oaiEnum<OAIConnection>(protocol == 0 ? 2 : protocol == 1 ? 3 : 1);
}

OAIScanMode convertToOAIScanMode(bool progressivePicture, bool progressiveTransport)
{
    // Value 2 is progressive throughout, 4 a progressive picture in an interlaced transport (PsF),
    // 3 interlaced. For an interlaced picture the transport flag is not looked at. The two tests
    // below read the same numbers back.
    if (progressivePicture)
        return oaiEnum<OAIScanMode>(progressiveTransport ? 2 : 4);
    return oaiEnum<OAIScanMode>(3);
}

bool isProgressivePicture(const OAIScanMode& mode)
{
    return mode.getValue() == 2 || mode.getValue() == 4;
}

bool isProgressiveTransport(const OAIScanMode& mode)
{
    return mode.getValue() == 2;
}

OAISdiMode3g convertToOAI3gMode(bool levelB)
{
    return oaiEnum<OAISdiMode3g>(levelB ? 3 : 2);
}

bool is3GbMode(const OAISdiMode3g& mode)
{
    return mode.getValue() == 3;
}

OAIPipelineRange convertToOAIPipelineRange(const OAIRgbRange& range)
{
    // The two schema enums number the same choice differently: RGB range 3 is pipeline range 2,
    // and the other values pair 2 with 1.
    return oaiEnum<OAIPipelineRange>(range.getValue() == 3 ? 2 : 1);
}

OAIRgbRange convertToOAIRgbRange(const OAIPipelineRange& range)
{
    return oaiEnum<OAIRgbRange>(range.getValue() == 2 ? 3 : 2);
}

KVX3VideoFormat convertToSDI(KVX3VideoFormat format, bool levelB)
{
    // Formats 23, 24 and 25 have their level-B forms five below, so 24 becomes 19. Other formats
    // are returned unchanged, whatever levelB says.
    if (levelB && format >= 23 && format <= 25)
        return fmt(format - 5);
    return format;
}

bool isSdiHD(KVX3VideoFormat format, bool dualLink)
{
    // Two links together are never HD class: the same format on a dual link is answered by
    // isSdi3g.
    return !dualLink && inSet(kSdiHD, format);
}

bool isSdi3g(KVX3VideoFormat format, bool dualLink)
{
    // A dual link lifts a format one rate class: format 4 is HD on one link and 3G on two. false
    // is passed on so that the lift happens once; isSdi6g and isSdi12g follow the same pattern.
    return dualLink ? isSdiHD(format, false) : inSet(kSdi3g, format);
}

bool isSdi6g(KVX3VideoFormat format, bool dualLink)
{
    return dualLink ? isSdi3g(format, false) : inSet(kSdi6g, format);
}

bool isSdi12g(KVX3VideoFormat format, bool dualLink)
{
    return dualLink ? isSdi6g(format, false) : inSet(kSdi12g, format);
}

bool isSdiHighRate3g(KVX3VideoFormat format)
{
    return inSet(kSdi3g, format);
}

bool isSdiHighRate12g(KVX3VideoFormat format)
{
    return inSet(kSdiHighRate12g, format);
}

bool isProgressivePicture(KVX3VideoFormat format)
{
    // PsF formats such as 28 count as progressive here, while isProgressiveTransport denies them.
    // Format 0 counts as progressive in both.
    return format < 1 || format > 3;
}

bool isProgressiveTransport(KVX3VideoFormat format)
{
    return !inSet(kNotProgressiveTransport, format);
}

KVX3VideoFormat convertIntToPsf(KVX3VideoFormat format)
{
    // The PsF twin lies 27 above the interlaced format: 1 becomes 28, 2 becomes 29 and 3 becomes
    // 30. Other formats pass through, so the call needs no check before it.
    return canConvertToPsf(format) ? fmt(format + 27) : format;
}

KVX3VideoFormat convertPsfToInt(KVX3VideoFormat format)
{
    return canConvertToInt(format) ? fmt(format - 27) : format;
}

bool canConvertToPsf(KVX3VideoFormat format)
{
    return format >= 1 && format <= 3;
}

bool canConvertToInt(KVX3VideoFormat format)
{
    return format >= 28 && format <= 30;
}

bool canConvertTo3Gb(KVX3VideoFormat format)
{
    // True for the level-A forms only; a format already in level B, such as 18, gives false.
    return inSet(kLevelA3g, format);
}

// KVX3_STANDARD_1080p at rate 2 takes formats[1], which is 24, or 1080p59.94. For 3G rates the
// level-A form is given. A 0 in a row marks a pair without a format and is returned as it stands.
KVX3VideoFormat convertToVideoFormat(KVX3Standard standard, KVX3FrameRate rate)
{
    // Columns: frame rates 1 (60) .. 10 (47.95).
    static const struct {
        uint32_t standard;
        uint32_t formats[10];
    } kRows[] = {
        {KVX3_STANDARD_1080, {0, 0, 3, 2, 1, 0, 0, 0, 0, 0}},
        {KVX3_STANDARD_720, {5, 4, 0, 0, 0, 0, 0, 17, 0, 0}},
        {KVX3_STANDARD_1080p, {25, 24, 9, 8, 10, 12, 11, 23, 0, 0}},
        {KVX3_STANDARD_2Kx1080p, {110, 111, 113, 112, 26, 14, 13, 114, 116, 115}},
        {KVX3_STANDARD_3840x2160p, {212, 211, 207, 206, 205, 204, 203, 210, 0, 0}},
        {KVX3_STANDARD_3840HFR, {212, 211, 207, 206, 205, 204, 203, 210, 0, 0}},
        {KVX3_STANDARD_4096x2160p, {264, 263, 257, 256, 255, 254, 253, 262, 261, 260}},
        {KVX3_STANDARD_4096HFR, {264, 263, 257, 256, 255, 254, 253, 262, 261, 260}},
    };
    // The two SD standards have one format each, so they are answered before the rate is checked
    // and whatever it is.
    if (standard == KVX3_STANDARD_525)
        return fmt(32);
    if (standard == KVX3_STANDARD_625)
        return fmt(33);
    // Must stay ahead of the table lookup: rate 0 would read formats[-1].
    if (rate < 1 || rate > 10)
        return KVX3_FORMAT_UNKNOWN;
    for (const auto& row : kRows) {
        if (row.standard == standard)
            return fmt(row.formats[rate - 1]);
    }
    return KVX3_FORMAT_UNKNOWN;
}

std::string VPIDSamplingToString(VPIDSampling sampling)
{
    // Indexed by the sampling code itself, so the Reserved entries hold the places of the codes
    // after them.
    static const char* const sVPIDSampling[] = {
        "YCbCr 4:2:2", "YCbCr 4:4:4", "GBR 4:4:4", "YCbCr 4:2:0", "YCbCrA 4:2:2:4",
        "YCbCrA 4:4:4:4", "GBRA 4:4:4:4", "Reserved7", "YCbCrD 4:2:2:4", "YCbCrD 4:4:4:4",
        "GBRD 4:4:4:4", "ReservedB", "ReservedC", "ReservedD", "ReservedE", "XYZ 4:4:4"};
    return textOf(sVPIDSampling, sampling);
}

std::string VPIDBitDepthToString(VPIDBitDepth depth, bool hd)
{
    static const char* const sVPIDBitDepth[] = {"10", "10", "12", "12"};
    // With hd, entry 1 is taken whatever the depth, so the text is "10", in line with
    // convertToOAIBitDepth.
    return textOf(sVPIDBitDepth, hd ? 1 : static_cast<long>(depth));
}

std::string VPIDTransferToString(KVX3VPIDTransferCharacteristics transfer)
{
    static const char* const sVPIDTransfer[] = {"SDR", "HLG", "PQ", "Unspecified"};
    return textOf(sVPIDTransfer, transfer);
}

std::string VPIDColorimetryToString(KVX3VPIDColorimetry colorimetry)
{
    static const char* const sVPIDColorimetry[] = {"Rec709", "Reserved", "UHDTV", "Unknown"};
    return textOf(sVPIDColorimetry, colorimetry);
}

std::string VPIDLuminanceToString(KVX3VPIDLuminance luminance)
{
    static const char* const sVPIDLuminance[] = {"YCbCr", "ICtCp"};
    return textOf(sVPIDLuminance, luminance);
}

std::string VPIDRGBRangeToString(VPIDBitDepth depth, bool hd)
{
    static const char* const sVPIDRGBRangeHD[] = {"SMPTE Full", "SMPTE Full", "SMPTE Full",
                                                  "SMPTE Narrow"};
    static const char* const sVPIDRGBRange[] = {"SMPTE Narrow", "SMPTE Full", "SMPTE Full",
                                                "SMPTE Narrow"};
    // The tables differ in their first entry only: code 0 is narrow without hd but full with it.
    // This matches convertToOAIRgbRange, where hd leaves VPIDBitDepth_12_Full as the one narrow
    // code.
    return hd ? textOf(sVPIDRGBRangeHD, depth) : textOf(sVPIDRGBRange, depth);
}

std::string videoFormatToString(KVX3VideoFormat format)
{
    // Level-A and level-B forms share a text, as 18 and 23 do with "1080p50", so the text alone
    // does not tell the level.
    static const NumberedText kOverrides[] = {
        {6, "1080PsF23.98"}, {7, "1080PsF24"},   {15, "2KPsF23.98"},   {16, "2KPsF24"},
        {18, "1080p50"},     {23, "1080p50"},    {19, "1080p59.94"},   {24, "1080p59.94"},
        {20, "1080p60"},     {25, "1080p60"},    {27, "2KPsF25"},      {28, "1080PsF25"},
        {29, "1080PsF29.97"}, {30, "1080PsF30"}, {110, "2Kp60"},       {121, "2Kp60"},
        {111, "2Kp59.94"},   {120, "2Kp59.94"},  {114, "2Kp50"},       {119, "2Kp50"},
        {115, "2Kp47.95"},   {117, "2Kp47.95"},  {116, "2Kp48"},       {118, "2Kp48"},
    };
    const std::string text = textFor(kOverrides, static_cast<int>(format));
    // No row carries the text "Unknown", so it can only mean that the format has no row; the
    // library's own name is used then.
    return text != "Unknown" ? text : KVX3VideoFormatToString(format, false);
}

std::string transformModeToString(const OAITransformMode& mode)
{
    static const NumberedText kModes[] = {{1, "Orvu Color"}, {2, "Colorfront"},
                                          {3, "VELIA-CONVERT"}, {4, "BBC HLG LUTs"},
                                          {5, "NBCU LUTs"}};
    return textFor(kModes, mode.getValue());
}

std::string transformEntryToString(int entry)
{
    const char* name = stagesources::lutSetName(entry);
    // The null test is needed because a std::string must not be built from a null pointer.
    return name ? name : "Unknown";
}

std::string colorfrontRangeGamutToString(const OAIColorfrontDynRangeGamut& value)
{
    // "Unknown" fills position 0, so the REST values from 1 up index the table directly. The
    // tables in the functions below are laid out the same way.
    static const char* const kTexts[] = {"Unknown", "SDR BT.709", "HLG BT.2100", "PQ BT.2020"};
    return textOf(kTexts, value.getValue());
}

std::string colorfrontRangeGamutTvInToString(const OAIColorfrontDynRangeGamutTvModeIn& value)
{
    static const char* const kTexts[] = {"Unknown", "SDR BT.709", "HLG BT.2020", "PQ BT.2020",
                                         "Sony SLOG3 BT.2020"};
    return textOf(kTexts, value.getValue());
}

std::string colorfrontRangeGamutTvOutToString(const OAIColorfrontDynRangeGamutTvModeOut& value)
{
    // Not the input table with one more entry: value 4 is "PQ BT.2020 Constrain P3" here, and the
    // input's fourth text moves to 5.
    static const char* const kTexts[] = {"Unknown", "SDR BT.709", "HLG BT.2020", "PQ BT.2020",
                                         "PQ BT.2020 Constrain P3", "Sony SLog3 BT.2020"};
    return textOf(kTexts, value.getValue());
}

std::string colorfrontRangeGamutLiveInToString(const OAIColorfrontDynRangeGamutLiveModeIn& value)
{
    static const char* const kTexts[] = {
        "Unknown", "SDR BT.709 100 Nits", "SDR Extended BT.709", "PQ BT.2020 1000 Nits",
        "PQ P3 D65 1000 Nits", "HLG BT.2100", "HLG Extended BT.709", "HLG Extended BT.2100",
        "Sony SLog3 S-Gamut3", "Sony SLog3 S-Gamut3 Cine", "Sony SLog3 BT.2020",
        "ARRI Log C Wide Gamut", "ARRI Log C Wide Gamut 4", "Panasonic V-Log",
        "RED Log3G10 Wide Gamut", "Canon Log 2", "Canon Log 3"};
    return textOf(kTexts, value.getValue());
}

std::string colorfrontRangeGamutLiveOutToString(const OAIColorfrontDynRangeGamutLiveModeOut& value)
{
    // Agrees with the input table up to value 8 only. The input's ninth entry is missing here, so
    // from 9 on the same number names different texts, and the two tables cannot be merged.
    static const char* const kTexts[] = {
        "Unknown", "SDR BT.709 100 Nits", "SDR Extended BT.709", "PQ BT.2020 1000 Nits",
        "PQ P3 D65 1000 Nits", "HLG BT.2100", "HLG Extended BT.709", "HLG Extended BT.2100",
        "Sony SLog3 S-Gamut3", "Sony SLog3 BT.2020", "ARRI Log C Wide Gamut",
        "ARRI Log C Wide Gamut 4"};
    return textOf(kTexts, value.getValue());
}

std::string veliaConversionToString(const OAIVeliaConversion& value)
{
    // The order is the schema's, not grouped by kind: value 3 is "HLG Compress" and 6 is "PQ
    // Compress". A value above 8 gives "Unknown".
    static const char* const kTexts[] = {"Unknown",    "HLG to SDR", "SDR to HLG",
                                         "HLG Compress", "PQ to SDR", "SDR to PQ",
                                         "PQ Compress", "HLG to PQ", "PQ to HLG"};
    return textOf(kTexts, value.getValue());
}

} // namespace TavoSupport
