// Enumeration texts of the device library.
#include "kvx3utilsnames.h"

#include "kvx3autocirculate.h"
#include "kvx3debug.h"
#include "kvx3utils.h"
#include "kvx3utilsenumtext.h"

#include <iomanip>
#include <ostream>

// ---- Model names ------------------------------------------------------------------------------

std::string KVX3DeviceIDToString(KVX3DeviceID id, bool forRetailDisplay)
{
    // Fixed names are matched first, and the switch falls through to the two numbered ranges below
    // only for IDs it does not list. forRetailDisplay changes the result only for the Pexa5 3DLUT,
    // the not-found ID and the final fallback; the TAVO names and the numbered Pexa5 names come
    // out the same either way.
    switch (id)
    {
    case DEVICE_ID_TAVO_3DLUT: return "TAVO-3DLUT";
    case DEVICE_ID_TAVO_DIAGS: return "TAVO-DIAGS";
    case DEVICE_ID_PEXA5_3DLUT: return forRetailDisplay ? "PEXA 5 3DLUT" : "Pexa5-3DLUT";
    case DEVICE_ID_NOTFOUND: return forRetailDisplay ? "ORVU Device" : "(Not Found)";
    default: break;
    }
    // The number in the name is computed from the distance to the first ID of the run, so VE1 to
    // VE7 must stay consecutive in the enumeration. The first ID gives 0 + 1, "TAVO-VE1", and an
    // ID two above it gives 2 + 1, "TAVO-VE3". An ID inserted into the middle of the run would
    // shift the later names.
    if (id >= DEVICE_ID_TAVO_VE1 && id <= DEVICE_ID_TAVO_VE7)
        return "TAVO-VE" + std::to_string(id - DEVICE_ID_TAVO_VE1 + 1);
    // The same consecutive-ID rule holds here: the last ID of the run lies 6 above the first and
    // gives "Pexa5-VE7".
    if (id >= DEVICE_ID_PEXA5_VE1 && id <= DEVICE_ID_PEXA5_VE7)
        return "Pexa5-VE" + std::to_string(id - DEVICE_ID_PEXA5_VE1 + 1);
    return forRetailDisplay ? "Unknown" : "???";
}

// ---- Short tables -----------------------------------------------------------------------------

namespace {

// The tables in this namespace pair an enumerator with its short text and are read through
// KVX3EnumTextOf. Here the invalid channel has a row of its own and reads "n/a", so it prints
// visibly where several other tables use an empty text.
const KVX3EnumText kChannelTexts[] = {
    KVX3_ENUM_TEXT(KVX3_CHANNEL1, "Ch1"), KVX3_ENUM_TEXT(KVX3_CHANNEL2, "Ch2"),
    KVX3_ENUM_TEXT(KVX3_CHANNEL3, "Ch3"), KVX3_ENUM_TEXT(KVX3_CHANNEL4, "Ch4"),
    KVX3_ENUM_TEXT(KVX3_CHANNEL5, "Ch5"), KVX3_ENUM_TEXT(KVX3_CHANNEL6, "Ch6"),
    KVX3_ENUM_TEXT(KVX3_CHANNEL7, "Ch7"), KVX3_ENUM_TEXT(KVX3_CHANNEL8, "Ch8"),
    KVX3_ENUM_TEXT(KVX3_CHANNEL_INVALID, "n/a")};

const KVX3EnumText kAudioRateTexts[] = {
    KVX3_ENUM_TEXT(KVX3_AUDIO_48K, "48 kHz"), KVX3_ENUM_TEXT(KVX3_AUDIO_96K, "96 kHz"),
    KVX3_ENUM_TEXT(KVX3_AUDIO_192K, "192 kHz"), KVX3_ENUM_TEXT(KVX3_AUDIO_RATE_INVALID, "???")};

// The enumeration's count value serves as the invalid entry here, so it needs a row like the real
// sizes.
const KVX3EnumText kAudioBufferSizeTexts[] = {
    KVX3_ENUM_TEXT(KVX3_AUDIO_BUFFER_STANDARD, "1MB"), KVX3_ENUM_TEXT(KVX3_AUDIO_BUFFER_BIG, "4MB"),
    KVX3_ENUM_TEXT(KVX3_MAX_NUM_AudioBufferSizes, "???")};

// There is no row for an invalid value, which is why KVX3AudioLoopBackToString passes a text of
// its own to the lookup.
const KVX3EnumText kAudioLoopBackTexts[] = {KVX3_ENUM_TEXT(KVX3_AUDIO_LOOPBACK_OFF, "Off"),
                                            KVX3_ENUM_TEXT(KVX3_AUDIO_LOOPBACK_ON, "On")};

// The texts are phrases meant to follow other words in a sentence, hence the lower case.
const KVX3EnumText kEmbeddedAudioClockTexts[] = {
    KVX3_ENUM_TEXT(KVX3_EMBEDDED_AUDIO_CLOCK_REFERENCE, "from device reference"),
    KVX3_ENUM_TEXT(KVX3_EMBEDDED_AUDIO_CLOCK_VIDEO_INPUT, "from video input"),
    KVX3_ENUM_TEXT(KVX3_EMBEDDED_AUDIO_CLOCK_INVALID, "???")};

const KVX3EnumText kTaskModeTexts[] = {
    KVX3_ENUM_TEXT(KVX3_DISABLE_TASKS, "Disabled"), KVX3_ENUM_TEXT(KVX3_STANDARD_TASKS, "Standard"),
    KVX3_ENUM_TEXT(KVX3_OEM_TASKS, "OEM"), KVX3_ENUM_TEXT(KVX3_TASK_MODE_INVALID, "??")};

// Rows run 2, 4, 8, 16 and only then 6, 10, 12 and upwards, so a row's position says nothing about
// the size. Code that needs sizes in order must not take it from here.
const KVX3EnumText kFramesizeTexts[] = {
    KVX3_ENUM_TEXT(KVX3_FRAMESIZE_2MB, "2MB"),   KVX3_ENUM_TEXT(KVX3_FRAMESIZE_4MB, "4MB"),
    KVX3_ENUM_TEXT(KVX3_FRAMESIZE_8MB, "8MB"),   KVX3_ENUM_TEXT(KVX3_FRAMESIZE_16MB, "16MB"),
    KVX3_ENUM_TEXT(KVX3_FRAMESIZE_6MB, "6MB"),   KVX3_ENUM_TEXT(KVX3_FRAMESIZE_10MB, "10MB"),
    KVX3_ENUM_TEXT(KVX3_FRAMESIZE_12MB, "12MB"), KVX3_ENUM_TEXT(KVX3_FRAMESIZE_14MB, "14MB"),
    KVX3_ENUM_TEXT(KVX3_FRAMESIZE_18MB, "18MB"), KVX3_ENUM_TEXT(KVX3_FRAMESIZE_20MB, "20MB"),
    KVX3_ENUM_TEXT(KVX3_FRAMESIZE_22MB, "22MB"), KVX3_ENUM_TEXT(KVX3_FRAMESIZE_24MB, "24MB"),
    KVX3_ENUM_TEXT(KVX3_FRAMESIZE_26MB, "26MB"), KVX3_ENUM_TEXT(KVX3_FRAMESIZE_28MB, "28MB"),
    KVX3_ENUM_TEXT(KVX3_FRAMESIZE_30MB, "30MB"), KVX3_ENUM_TEXT(KVX3_FRAMESIZE_32MB, "32MB"),
    KVX3_ENUM_TEXT(KVX3_FRAMESIZE_INVALID, "")};

// The enumerators say display and capture, while the texts say "Output" and "Input". An invalid
// mode gives an empty text, so a caller that joins strings has to expect nothing between its
// separators.
const KVX3EnumText kModeTexts[] = {KVX3_ENUM_TEXT(KVX3_MODE_DISPLAY, "Output"),
                                   KVX3_ENUM_TEXT(KVX3_MODE_CAPTURE, "Input"),
                                   KVX3_ENUM_TEXT(KVX3_MODE_INVALID, "")};

const KVX3EnumText kVancModeTexts[] = {
    KVX3_ENUM_TEXT(KVX3_VANCMODE_OFF, "off"), KVX3_ENUM_TEXT(KVX3_VANCMODE_TALL, "tall"),
    KVX3_ENUM_TEXT(KVX3_VANCMODE_TALLER, "taller"), KVX3_ENUM_TEXT(KVX3_VANCMODE_INVALID, "")};

// Foreground on and foreground off are separate modes with separate texts, not one mode with a
// flag.
const KVX3EnumText kMixerModeTexts[] = {
    KVX3_ENUM_TEXT(KVX3MIXERMODE_FOREGROUND_ON, "FGOn"), KVX3_ENUM_TEXT(KVX3MIXERMODE_MIX, "Mix"),
    KVX3_ENUM_TEXT(KVX3MIXERMODE_SPLIT, "Split"),
    KVX3_ENUM_TEXT(KVX3MIXERMODE_FOREGROUND_OFF, "FGOff"), KVX3_ENUM_TEXT(KVX3MIXERMODE_INVALID, "")};

const KVX3EnumText kMixerInputTexts[] = {
    KVX3_ENUM_TEXT(KVX3MIXERINPUTCONTROL_FULLRASTER, "FullRaster"),
    KVX3_ENUM_TEXT(KVX3MIXERINPUTCONTROL_SHAPED, "Shaped"),
    KVX3_ENUM_TEXT(KVX3MIXERINPUTCONTROL_UNSHAPED, "Unshaped"),
    KVX3_ENUM_TEXT(KVX3MIXERINPUTCONTROL_INVALID, "")};

const KVX3EnumText kVideoLimitingTexts[] = {
    KVX3_ENUM_TEXT(KVX3_VIDEOLIMITING_LEGALSDI, "LegalSDI"),
    KVX3_ENUM_TEXT(KVX3_VIDEOLIMITING_OFF, "Off"),
    KVX3_ENUM_TEXT(KVX3_VIDEOLIMITING_LEGALBROADCAST, "LegalBroadcast"),
    KVX3_ENUM_TEXT(KVX3_VIDEOLIMITING_INVALID, "")};

// Types 3 to 8 are breakout boxes of other product lines; they get neutral names.
const KVX3EnumText kBreakoutTexts[] = {
    KVX3_ENUM_TEXT(KVX3_BreakoutNone, "None"), KVX3_ENUM_TEXT(KVX3_BreakoutCableXLR, "XLR"),
    KVX3_ENUM_TEXT(KVX3_BreakoutCableBNC, "BNC"), KVX3_ENUM_TEXT(KVX3_BreakoutBox3, "Box 3"),
    KVX3_ENUM_TEXT(KVX3_BreakoutBox4, "Box 4"),   KVX3_ENUM_TEXT(KVX3_BreakoutBox5, "Box 5"),
    KVX3_ENUM_TEXT(KVX3_BreakoutBox6, "Box 6"),   KVX3_ENUM_TEXT(KVX3_BreakoutBox7, "Box 7"),
    KVX3_ENUM_TEXT(KVX3_BreakoutBox8, "Box 8")};

// The "Mon" prefix keeps the monitor regions apart from the plain field regions: field 1 is
// "AncF1" in one case and "MonAncF1" in the other.
const KVX3EnumText kAncRegionTexts[] = {
    KVX3_ENUM_TEXT(KVX3_AncRgn_Field1, "AncF1"), KVX3_ENUM_TEXT(KVX3_AncRgn_Field2, "AncF2"),
    KVX3_ENUM_TEXT(KVX3_AncRgn_MonField1, "MonAncF1"),
    KVX3_ENUM_TEXT(KVX3_AncRgn_MonField2, "MonAncF2"), KVX3_ENUM_TEXT(KVX3_AncRgn_All, "AncAll")};

const KVX3EnumText kUpConvertTexts[] = {
    KVX3_ENUM_TEXT(KVX3_UpConvertAnamorphic, "Anamorphic"),
    KVX3_ENUM_TEXT(KVX3_UpConvertPillarbox4x3, "4\u00D73 Pillar Box"),
    KVX3_ENUM_TEXT(KVX3_UpConvertZoom14x9, "Zoomed 14\u00D79"),
    KVX3_ENUM_TEXT(KVX3_UpConvertZoomLetterbox, "Zoomed Letterbox"),
    KVX3_ENUM_TEXT(KVX3_UpConvertZoomWide, "Zoomed Wide")};

// "Letterbox" and "Anamorphic" also occur in other conversion tables, so a text alone does not
// tell which conversion enumeration it came from.
const KVX3EnumText kDownConvertTexts[] = {
    KVX3_ENUM_TEXT(KVX3_DownConvertLetterbox, "Letterbox"),
    KVX3_ENUM_TEXT(KVX3_DownConvertCrop, "Cropped"),
    KVX3_ENUM_TEXT(KVX3_DownConvertAnamorphic, "Anamorphic"),
    KVX3_ENUM_TEXT(KVX3_DownConvert14x9, "Zoomed 14\u00D79")};

const KVX3EnumText kIsoConvertTexts[] = {
    KVX3_ENUM_TEXT(KVX3_IsoLetterBox, "Letterbox"), KVX3_ENUM_TEXT(KVX3_IsoHCrop, "Horiz Cropped"),
    KVX3_ENUM_TEXT(KVX3_IsoPillarBox, "Pillar Box"), KVX3_ENUM_TEXT(KVX3_IsoVCrop, "Vert Cropped"),
    KVX3_ENUM_TEXT(KVX3_Iso14x9, "14\u00D79"), KVX3_ENUM_TEXT(KVX3_IsoPassThrough, "Pass-Through")};

// None of the HDMI tables has a row for an invalid value, unlike most of the tables above.
const KVX3EnumText kHDMIBitDepthTexts[] = {KVX3_ENUM_TEXT(KVX3_HDMI8Bit, "8-bit"),
                                           KVX3_ENUM_TEXT(KVX3_HDMI10Bit, "10-bit"),
                                           KVX3_ENUM_TEXT(KVX3_HDMI12Bit, "12-bit")};

const KVX3EnumText kHDMIAudioChannelsTexts[] = {
    KVX3_ENUM_TEXT(KVX3_HDMIAudio2Channels, "2-chl"),
    KVX3_ENUM_TEXT(KVX3_HDMIAudio8Channels, "8-chl")};

const KVX3EnumText kHDMIProtocolTexts[] = {KVX3_ENUM_TEXT(KVX3_HDMIProtocolHDMI, "HDMI"),
                                           KVX3_ENUM_TEXT(KVX3_HDMIProtocolDVI, "DVI")};

const KVX3EnumText kHDMIRangeTexts[] = {KVX3_ENUM_TEXT(KVX3_HDMIRangeSMPTE, "SMPTE"),
                                        KVX3_ENUM_TEXT(KVX3_HDMIRangeFull, "Full")};

const KVX3EnumText kHDMIColorSpaceTexts[] = {KVX3_ENUM_TEXT(KVX3_HDMIColorSpaceAuto, "Auto"),
                                             KVX3_ENUM_TEXT(KVX3_HDMIColorSpaceRGB, "RGB"),
                                             KVX3_ENUM_TEXT(KVX3_HDMIColorSpaceYCbCr, "YCbCr")};

const KVX3EnumText kAudioFormatTexts[] = {KVX3_ENUM_TEXT(KVX3_AUDIO_FORMAT_LPCM, "LPCM"),
                                          KVX3_ENUM_TEXT(KVX3_AUDIO_FORMAT_DOLBY, "Dolby")};

// The enumerators count video inputs while the texts name SDI connectors with the same number. The
// invalid entry keeps the pattern as "SDI?" instead of turning empty.
const KVX3EnumText kEmbeddedAudioInputTexts[] = {
    KVX3_ENUM_TEXT(KVX3_EMBEDDED_AUDIO_INPUT_VIDEO_1, "SDI1"),
    KVX3_ENUM_TEXT(KVX3_EMBEDDED_AUDIO_INPUT_VIDEO_2, "SDI2"),
    KVX3_ENUM_TEXT(KVX3_EMBEDDED_AUDIO_INPUT_VIDEO_3, "SDI3"),
    KVX3_ENUM_TEXT(KVX3_EMBEDDED_AUDIO_INPUT_VIDEO_4, "SDI4"),
    KVX3_ENUM_TEXT(KVX3_EMBEDDED_AUDIO_INPUT_VIDEO_5, "SDI5"),
    KVX3_ENUM_TEXT(KVX3_EMBEDDED_AUDIO_INPUT_VIDEO_6, "SDI6"),
    KVX3_ENUM_TEXT(KVX3_EMBEDDED_AUDIO_INPUT_VIDEO_7, "SDI7"),
    KVX3_ENUM_TEXT(KVX3_EMBEDDED_AUDIO_INPUT_VIDEO_8, "SDI8"),
    KVX3_ENUM_TEXT(KVX3_EMBEDDED_AUDIO_INPUT_INVALID, "SDI?")};

const KVX3EnumText kAudioSourceTexts[] = {
    KVX3_ENUM_TEXT(KVX3_AUDIO_EMBEDDED, "SDI"), KVX3_ENUM_TEXT(KVX3_AUDIO_AES, "AES"),
    KVX3_ENUM_TEXT(KVX3_AUDIO_ANALOG, "Analog"), KVX3_ENUM_TEXT(KVX3_AUDIO_HDMI, "HDMI"),
    KVX3_ENUM_TEXT(KVX3_AUDIO_MIC, "Mic"), KVX3_ENUM_TEXT(KVX3_AUDIO_SOURCE_INVALID, "")};

// The suffix of the enumerator decides the kind of timecode in the text: none gives VITC, _LTC
// gives LTC and _2 gives VITC2. So KVX3_TCINDEX_SDI3 is "SDI3-VITC", KVX3_TCINDEX_SDI3_LTC is
// "SDI3-LTC" and KVX3_TCINDEX_SDI3_2 is "SDI3-VITC2". LTC1 and LTC2 belong to no SDI connector and
// carry no prefix. The rows are not sorted by connector: SDI 5 to 8 come after the first LTC
// entries.
const KVX3EnumText kTCIndexTexts[] = {
    KVX3_ENUM_TEXT(KVX3_TCINDEX_DEFAULT, "DEFAULT"),
    KVX3_ENUM_TEXT(KVX3_TCINDEX_SDI1, "SDI1-VITC"),
    KVX3_ENUM_TEXT(KVX3_TCINDEX_SDI2, "SDI2-VITC"),
    KVX3_ENUM_TEXT(KVX3_TCINDEX_SDI3, "SDI3-VITC"),
    KVX3_ENUM_TEXT(KVX3_TCINDEX_SDI4, "SDI4-VITC"),
    KVX3_ENUM_TEXT(KVX3_TCINDEX_SDI1_LTC, "SDI1-LTC"),
    KVX3_ENUM_TEXT(KVX3_TCINDEX_SDI2_LTC, "SDI2-LTC"),
    KVX3_ENUM_TEXT(KVX3_TCINDEX_LTC1, "LTC1"),
    KVX3_ENUM_TEXT(KVX3_TCINDEX_LTC2, "LTC2"),
    KVX3_ENUM_TEXT(KVX3_TCINDEX_SDI5, "SDI5-VITC"),
    KVX3_ENUM_TEXT(KVX3_TCINDEX_SDI6, "SDI6-VITC"),
    KVX3_ENUM_TEXT(KVX3_TCINDEX_SDI7, "SDI7-VITC"),
    KVX3_ENUM_TEXT(KVX3_TCINDEX_SDI8, "SDI8-VITC"),
    KVX3_ENUM_TEXT(KVX3_TCINDEX_SDI3_LTC, "SDI3-LTC"),
    KVX3_ENUM_TEXT(KVX3_TCINDEX_SDI4_LTC, "SDI4-LTC"),
    KVX3_ENUM_TEXT(KVX3_TCINDEX_SDI5_LTC, "SDI5-LTC"),
    KVX3_ENUM_TEXT(KVX3_TCINDEX_SDI6_LTC, "SDI6-LTC"),
    KVX3_ENUM_TEXT(KVX3_TCINDEX_SDI7_LTC, "SDI7-LTC"),
    KVX3_ENUM_TEXT(KVX3_TCINDEX_SDI8_LTC, "SDI8-LTC"),
    KVX3_ENUM_TEXT(KVX3_TCINDEX_SDI1_2, "SDI1-VITC2"),
    KVX3_ENUM_TEXT(KVX3_TCINDEX_SDI2_2, "SDI2-VITC2"),
    KVX3_ENUM_TEXT(KVX3_TCINDEX_SDI3_2, "SDI3-VITC2"),
    KVX3_ENUM_TEXT(KVX3_TCINDEX_SDI4_2, "SDI4-VITC2"),
    KVX3_ENUM_TEXT(KVX3_TCINDEX_SDI5_2, "SDI5-VITC2"),
    KVX3_ENUM_TEXT(KVX3_TCINDEX_SDI6_2, "SDI6-VITC2"),
    KVX3_ENUM_TEXT(KVX3_TCINDEX_SDI7_2, "SDI7-VITC2"),
    KVX3_ENUM_TEXT(KVX3_TCINDEX_SDI8_2, "SDI8-VITC2"),
    KVX3_ENUM_TEXT(KVX3_TCINDEX_INVALID, "")};

} // namespace

// Expands to a complete function definition, so its uses take no semicolon. The table is given by
// name and must be declared above the use. Functions that need a fourth argument for the lookup
// cannot be made this way and are written out by hand. The macro is used again in the later
// sections and is undefined after its last use.
#define KVX3_DEFINE_TO_STRING(function, type, table) \
    std::string function(type value, bool compact) { return KVX3EnumTextOf(table, value, compact); }

// Each line ties one public function to one enumeration and one table. A table of another
// enumeration is easy to name here by mistake, so check all three arguments together when adding a
// line.
KVX3_DEFINE_TO_STRING(KVX3ChannelToString, KVX3Channel, kChannelTexts)
KVX3_DEFINE_TO_STRING(KVX3AudioRateToString, KVX3AudioRate, kAudioRateTexts)
KVX3_DEFINE_TO_STRING(KVX3AudioBufferSizeToString, KVX3AudioBufferSize, kAudioBufferSizeTexts)
KVX3_DEFINE_TO_STRING(KVX3TaskModeToString, KVX3EveryFrameTaskMode, kTaskModeTexts)
KVX3_DEFINE_TO_STRING(KVX3FramesizeToString, KVX3Framesize, kFramesizeTexts)
KVX3_DEFINE_TO_STRING(KVX3ModeToString, KVX3Mode, kModeTexts)
KVX3_DEFINE_TO_STRING(KVX3VANCModeToString, KVX3VANCMode, kVancModeTexts)
KVX3_DEFINE_TO_STRING(KVX3MixerKeyerModeToString, KVX3MixerKeyerMode, kMixerModeTexts)
KVX3_DEFINE_TO_STRING(KVX3MixerInputControlToString, KVX3MixerKeyerInputControl, kMixerInputTexts)
KVX3_DEFINE_TO_STRING(KVX3VideoLimitingToString, KVX3VideoLimiting, kVideoLimitingTexts)
KVX3_DEFINE_TO_STRING(KVX3BreakoutTypeToString, KVX3BreakoutType, kBreakoutTexts)
KVX3_DEFINE_TO_STRING(KVX3AncDataRgnToStr, KVX3AncillaryDataRegion, kAncRegionTexts)
KVX3_DEFINE_TO_STRING(KVX3UpConvertModeToString, KVX3UpConvertMode, kUpConvertTexts)
KVX3_DEFINE_TO_STRING(KVX3DownConvertModeToString, KVX3DownConvertMode, kDownConvertTexts)
KVX3_DEFINE_TO_STRING(KVX3IsoConvertModeToString, KVX3IsoConvertMode, kIsoConvertTexts)
KVX3_DEFINE_TO_STRING(KVX3HDMIBitDepthToString, KVX3HDMIBitDepth, kHDMIBitDepthTexts)
KVX3_DEFINE_TO_STRING(KVX3HDMIAudioChannelsToString, KVX3HDMIAudioChannels, kHDMIAudioChannelsTexts)
KVX3_DEFINE_TO_STRING(KVX3HDMIProtocolToString, KVX3HDMIProtocol, kHDMIProtocolTexts)
KVX3_DEFINE_TO_STRING(KVX3HDMIRangeToString, KVX3HDMIRange, kHDMIRangeTexts)
KVX3_DEFINE_TO_STRING(KVX3HDMIColorSpaceToString, KVX3HDMIColorSpace, kHDMIColorSpaceTexts)
KVX3_DEFINE_TO_STRING(KVX3AudioFormatToString, KVX3AudioFormat, kAudioFormatTexts)
KVX3_DEFINE_TO_STRING(KVX3EmbeddedAudioInputToString, KVX3EmbeddedAudioInput,
                      kEmbeddedAudioInputTexts)
KVX3_DEFINE_TO_STRING(KVX3AudioSourceToString, KVX3AudioSource, kAudioSourceTexts)
KVX3_DEFINE_TO_STRING(KVX3TCIndexToString, KVX3TCIndex, kTCIndexTexts)

std::string KVX3AudioLoopBackToString(KVX3AudioLoopBack value, bool compact)
{
    return KVX3EnumTextOf(kAudioLoopBackTexts, value, compact, "???");
}

std::string KVX3EmbeddedAudioClockToString(KVX3EmbeddedAudioClock value, bool compact)
{
    return KVX3EnumTextOf(kEmbeddedAudioClockTexts, value, compact, "???");
}

// ---- Video format, standard, geometry, rate and pixel-format names ----------------------------

namespace {

// KVX3_STANDARD_1080 is the interlaced standard and reads "1080i", while the progressive one has
// its own enumerator with a p. The "sf" endings mark the 3840i and 4096i standards, which keeps
// them apart from plain "UHD" and "4K".
const KVX3EnumText kStandardTexts[] = {
    KVX3_ENUM_TEXT(KVX3_STANDARD_1080, "1080i"),
    KVX3_ENUM_TEXT(KVX3_STANDARD_720, "720p"),
    KVX3_ENUM_TEXT(KVX3_STANDARD_525, "525i"),
    KVX3_ENUM_TEXT(KVX3_STANDARD_625, "625i"),
    KVX3_ENUM_TEXT(KVX3_STANDARD_1080p, "1080p"),
    KVX3_ENUM_TEXT(KVX3_STANDARD_2K, "2K"),
    KVX3_ENUM_TEXT(KVX3_STANDARD_2Kx1080p, "2K1080p"),
    KVX3_ENUM_TEXT(KVX3_STANDARD_2Kx1080i, "2K1080i"),
    KVX3_ENUM_TEXT(KVX3_STANDARD_3840x2160p, "UHD"),
    KVX3_ENUM_TEXT(KVX3_STANDARD_4096x2160p, "4K"),
    KVX3_ENUM_TEXT(KVX3_STANDARD_3840HFR, "UHD HFR"),
    KVX3_ENUM_TEXT(KVX3_STANDARD_4096HFR, "4K HFR"),
    KVX3_ENUM_TEXT(KVX3_STANDARD_7680, "UHD2"),
    KVX3_ENUM_TEXT(KVX3_STANDARD_8192, "8K"),
    KVX3_ENUM_TEXT(KVX3_STANDARD_3840i, "UHDsf"),
    KVX3_ENUM_TEXT(KVX3_STANDARD_4096i, "4Ksf"),
    KVX3_ENUM_TEXT(KVX3_STANDARD_INVALID, "")};

// These short names are independent of the enumerator spelling, so take the text from this table
// rather than deriving it from the enumerator. Planar formats carry a "P" part and little-endian
// ones an "L" part: the 10-bit 4:2:0 format with three planes is "YUV-P420-L10", and its two-plane
// counterpart is "YUV-P420-10".
const KVX3EnumText kPixelFormatTexts[] = {
    KVX3_ENUM_TEXT(KVX3_FBF_10BIT_YCBCR, "YUV-10"),
    KVX3_ENUM_TEXT(KVX3_FBF_8BIT_YCBCR, "YUV-8"),
    KVX3_ENUM_TEXT(KVX3_FBF_ARGB, "RGBA-8"),
    KVX3_ENUM_TEXT(KVX3_FBF_RGBA, "ARGB-8"),
    KVX3_ENUM_TEXT(KVX3_FBF_10BIT_RGB, "RGB-10"),
    KVX3_ENUM_TEXT(KVX3_FBF_8BIT_YCBCR_YUY2, "YUY2-8"),
    KVX3_ENUM_TEXT(KVX3_FBF_ABGR, "ABGR-8"),
    KVX3_ENUM_TEXT(KVX3_FBF_10BIT_DPX, "RGB-10DPX"),
    KVX3_ENUM_TEXT(KVX3_FBF_10BIT_YCBCR_DPX, "YUV-10DPX"),
    KVX3_ENUM_TEXT(KVX3_FBF_8BIT_DVCPRO, "DVCProHD"),
    KVX3_ENUM_TEXT(KVX3_FBF_8BIT_YCBCR_420PL3, "YUV-P420"),
    KVX3_ENUM_TEXT(KVX3_FBF_8BIT_HDV, "HDV"),
    KVX3_ENUM_TEXT(KVX3_FBF_24BIT_RGB, "RGB-8"),
    KVX3_ENUM_TEXT(KVX3_FBF_24BIT_BGR, "BGR-8"),
    KVX3_ENUM_TEXT(KVX3_FBF_10BIT_YCBCRA, "YUVA-10"),
    KVX3_ENUM_TEXT(KVX3_FBF_10BIT_DPX_LE, "RGB-10LDPX"),
    KVX3_ENUM_TEXT(KVX3_FBF_48BIT_RGB, "RGB-12"),
    KVX3_ENUM_TEXT(KVX3_FBF_12BIT_RGB_PACKED, "RGB-12P"),
    KVX3_ENUM_TEXT(KVX3_FBF_PRORES_DVCPRO, "ProRes-DVC"),
    KVX3_ENUM_TEXT(KVX3_FBF_PRORES_HDV, "ProRes-HDV"),
    KVX3_ENUM_TEXT(KVX3_FBF_10BIT_RGB_PACKED, "RGB-P10"),
    KVX3_ENUM_TEXT(KVX3_FBF_10BIT_ARGB, "ARGB-10"),
    KVX3_ENUM_TEXT(KVX3_FBF_16BIT_ARGB, "ARGB-16"),
    KVX3_ENUM_TEXT(KVX3_FBF_8BIT_YCBCR_422PL3, "YUV-P8"),
    KVX3_ENUM_TEXT(KVX3_FBF_10BIT_RAW_RGB, "RAW-RGB10"),
    KVX3_ENUM_TEXT(KVX3_FBF_10BIT_RAW_YCBCR, "RAW-YUV10"),
    KVX3_ENUM_TEXT(KVX3_FBF_10BIT_YCBCR_420PL3_LE, "YUV-P420-L10"),
    KVX3_ENUM_TEXT(KVX3_FBF_10BIT_YCBCR_422PL3_LE, "YUV-P-L10"),
    KVX3_ENUM_TEXT(KVX3_FBF_10BIT_YCBCR_420PL2, "YUV-P420-10"),
    KVX3_ENUM_TEXT(KVX3_FBF_10BIT_YCBCR_422PL2, "YUV-P-10"),
    KVX3_ENUM_TEXT(KVX3_FBF_8BIT_YCBCR_420PL2, "YUV-P420-8"),
    KVX3_ENUM_TEXT(KVX3_FBF_8BIT_YCBCR_422PL2, "YUV-P-8"),
    KVX3_ENUM_TEXT(KVX3_FBF_INVALID, "Unknown")};

// The last four enumerators name four tiles, but the text gives the size of the assembled picture,
// two tiles wide and two high. KVX3_FG_4x1920x1080 is thus 2 * 1920 by 2 * 1080, "3840x2160".
// Taller variants of a raster, such as 1920x1112 and 1920x1114, are separate geometries with
// separate texts.
const KVX3EnumText kGeometryTexts[] = {
    KVX3_ENUM_TEXT(KVX3_FG_1920x1080, "1920x1080"),
    KVX3_ENUM_TEXT(KVX3_FG_1280x720, "1280x720"),
    KVX3_ENUM_TEXT(KVX3_FG_720x486, "720x486"),
    KVX3_ENUM_TEXT(KVX3_FG_720x576, "720x576"),
    KVX3_ENUM_TEXT(KVX3_FG_1920x1114, "1920x1114"),
    KVX3_ENUM_TEXT(KVX3_FG_2048x1114, "2048x1114"),
    KVX3_ENUM_TEXT(KVX3_FG_720x508, "720x508"),
    KVX3_ENUM_TEXT(KVX3_FG_720x598, "720x598"),
    KVX3_ENUM_TEXT(KVX3_FG_1920x1112, "1920x1112"),
    KVX3_ENUM_TEXT(KVX3_FG_1280x740, "1280x740"),
    KVX3_ENUM_TEXT(KVX3_FG_2048x1080, "2048x1080"),
    KVX3_ENUM_TEXT(KVX3_FG_2048x1556, "2048x1556"),
    KVX3_ENUM_TEXT(KVX3_FG_2048x1588, "2048x1588"),
    KVX3_ENUM_TEXT(KVX3_FG_2048x1112, "2048x1112"),
    KVX3_ENUM_TEXT(KVX3_FG_720x514, "720x514"),
    KVX3_ENUM_TEXT(KVX3_FG_720x612, "720x612"),
    KVX3_ENUM_TEXT(KVX3_FG_4x1920x1080, "3840x2160"),
    KVX3_ENUM_TEXT(KVX3_FG_4x2048x1080, "4096x2160"),
    KVX3_ENUM_TEXT(KVX3_FG_4x3840x2160, "7680x4320"),
    KVX3_ENUM_TEXT(KVX3_FG_4x4096x2160, "8192x4320")};

// The digits in the enumerator are hundredths of a frame per second, so 2997 reads "29.97" and
// 12000 reads "120.00". Two decimals are kept even for whole rates, which leaves the texts from
// 100 upwards one character wider than the rest.
const KVX3EnumText kFrameRateTexts[] = {
    KVX3_ENUM_TEXT(KVX3_FRAMERATE_UNKNOWN, "Unknown"),
    KVX3_ENUM_TEXT(KVX3_FRAMERATE_6000, "60.00"),
    KVX3_ENUM_TEXT(KVX3_FRAMERATE_5994, "59.94"),
    KVX3_ENUM_TEXT(KVX3_FRAMERATE_3000, "30.00"),
    KVX3_ENUM_TEXT(KVX3_FRAMERATE_2997, "29.97"),
    KVX3_ENUM_TEXT(KVX3_FRAMERATE_2500, "25.00"),
    KVX3_ENUM_TEXT(KVX3_FRAMERATE_2400, "24.00"),
    KVX3_ENUM_TEXT(KVX3_FRAMERATE_2398, "23.98"),
    KVX3_ENUM_TEXT(KVX3_FRAMERATE_5000, "50.00"),
    KVX3_ENUM_TEXT(KVX3_FRAMERATE_4800, "48.00"),
    KVX3_ENUM_TEXT(KVX3_FRAMERATE_4795, "47.95"),
    KVX3_ENUM_TEXT(KVX3_FRAMERATE_12000, "120.00"),
    KVX3_ENUM_TEXT(KVX3_FRAMERATE_11988, "119.88"),
    KVX3_ENUM_TEXT(KVX3_FRAMERATE_1500, "15.00"),
    KVX3_ENUM_TEXT(KVX3_FRAMERATE_1498, "14.98"),
    KVX3_ENUM_TEXT(KVX3_FRAMERATE_1900, "19.00"),
    KVX3_ENUM_TEXT(KVX3_FRAMERATE_1898, "18.98"),
    KVX3_ENUM_TEXT(KVX3_FRAMERATE_1800, "18.00"),
    KVX3_ENUM_TEXT(KVX3_FRAMERATE_1798, "17.98")};

// The two spellings of one video format. They are bare pointers to string literals, so copying the
// struct is cheap and nothing has to be freed.
struct FormatNames
{
    // Used by KVX3VideoFormatToString when useFrameRate is false.
    const char* fieldRate;
    // Used by KVX3VideoFormatToString when useFrameRate is true.
    const char* frameRate;
};

// Returns the names for a format, or null when the list has no row for it, so the caller must test
// the result before use.
const FormatNames* FindFormatNames(KVX3VideoFormat value)
{
    // A local row type is needed because the format list is turned into pairs of a number and its
    // names.
    struct Row
    {
        uint32_t value;
        FormatNames names;
    };
    // The rows come from a shared list: the macro is defined just before the include, and each
    // entry of the list becomes one row. Only the value and the last two arguments are kept;
    // standard, geometry and rate are dropped. The array must stay static, because the function
    // returns a pointer into it that has to outlive the call.
    static const Row kRows[] = {
#define KVX3_VIDEO_FORMAT(v, name, standard, geometry, rate, fieldName, frameName) \
    {v, {fieldName, frameName}},
#include "kvx3videoformats.def"
#undef KVX3_VIDEO_FORMAT
    };
    // A linear search rather than an index, so the list may have gaps and stand in any order. If a
    // value occurred twice, the first row would win.
    for (const Row& r : kRows)
        if (r.value == value)
            return &r.names;
    return nullptr;
}

} // namespace

std::string KVX3VideoFormatToString(KVX3VideoFormat value, bool useFrameRate)
{
    // The pointer refers to static data, so it stays valid and must not be released.
    const FormatNames* names = FindFormatNames(value);
    // A format without a row gives "Unknown" whichever spelling was asked for.
    if (!names)
        return "Unknown";
    // The chosen literal is copied into the returned string here.
    return useFrameRate ? names->frameRate : names->fieldRate;
}

// These uses sit below the second group of tables because the macro needs its table to be declared
// already.
KVX3_DEFINE_TO_STRING(KVX3StandardToString, KVX3Standard, kStandardTexts)
KVX3_DEFINE_TO_STRING(KVX3FrameBufferFormatToString, KVX3FrameBufferFormat, kPixelFormatTexts)
KVX3_DEFINE_TO_STRING(KVX3FrameGeometryToString, KVX3FrameGeometry, kGeometryTexts)
KVX3_DEFINE_TO_STRING(KVX3FrameRateToString, KVX3FrameRate, kFrameRateTexts)

// ---- Signal, mode, audio and crosspoint names -------------------------------------------------

namespace {

// HDMI and SDI inputs are numbered from 1, as in the enumerators. The invalid source gives an
// empty text.
const KVX3EnumText kInputSourceTexts[] = {
    KVX3_ENUM_TEXT(KVX3_INPUTSOURCE_ANALOG1, "Analog1"), KVX3_ENUM_TEXT(KVX3_INPUTSOURCE_HDMI1, "HDMI1"),
    KVX3_ENUM_TEXT(KVX3_INPUTSOURCE_HDMI2, "HDMI2"),     KVX3_ENUM_TEXT(KVX3_INPUTSOURCE_HDMI3, "HDMI3"),
    KVX3_ENUM_TEXT(KVX3_INPUTSOURCE_HDMI4, "HDMI4"),     KVX3_ENUM_TEXT(KVX3_INPUTSOURCE_SDI1, "SDI1"),
    KVX3_ENUM_TEXT(KVX3_INPUTSOURCE_SDI2, "SDI2"),       KVX3_ENUM_TEXT(KVX3_INPUTSOURCE_SDI3, "SDI3"),
    KVX3_ENUM_TEXT(KVX3_INPUTSOURCE_SDI4, "SDI4"),       KVX3_ENUM_TEXT(KVX3_INPUTSOURCE_SDI5, "SDI5"),
    KVX3_ENUM_TEXT(KVX3_INPUTSOURCE_SDI6, "SDI6"),       KVX3_ENUM_TEXT(KVX3_INPUTSOURCE_SDI7, "SDI7"),
    KVX3_ENUM_TEXT(KVX3_INPUTSOURCE_SDI8, "SDI8"),       KVX3_ENUM_TEXT(KVX3_INPUTSOURCE_INVALID, "")};

// The enumeration's count value takes the place of an invalid entry and has an empty text. HDMI
// carries no number here, in contrast to the input sources.
const KVX3EnumText kOutputDestinationTexts[] = {
    KVX3_ENUM_TEXT(KVX3_OUTPUTDESTINATION_ANALOG, "Analog"),
    KVX3_ENUM_TEXT(KVX3_OUTPUTDESTINATION_HDMI, "HDMI"),
    KVX3_ENUM_TEXT(KVX3_OUTPUTDESTINATION_SDI1, "SDI1"),
    KVX3_ENUM_TEXT(KVX3_OUTPUTDESTINATION_SDI2, "SDI2"),
    KVX3_ENUM_TEXT(KVX3_OUTPUTDESTINATION_SDI3, "SDI3"),
    KVX3_ENUM_TEXT(KVX3_OUTPUTDESTINATION_SDI4, "SDI4"),
    KVX3_ENUM_TEXT(KVX3_OUTPUTDESTINATION_SDI5, "SDI5"),
    KVX3_ENUM_TEXT(KVX3_OUTPUTDESTINATION_SDI6, "SDI6"),
    KVX3_ENUM_TEXT(KVX3_OUTPUTDESTINATION_SDI7, "SDI7"),
    KVX3_ENUM_TEXT(KVX3_OUTPUTDESTINATION_SDI8, "SDI8"),
    KVX3_ENUM_TEXT(KVX3_NUM_OUTPUTDESTINATIONS, "")};

// The inputs are not in numeric order: SDI 1 and 2 come first, and 3 to 8 only after the free-run,
// analog and first HDMI entries. KVX3_REFERENCE_HDMI_INPUT has no number in its enumerator but
// reads "HDMI In 1", so that it lines up with inputs 2 to 4 further down.
const KVX3EnumText kReferenceSourceTexts[] = {
    KVX3_ENUM_TEXT(KVX3_REFERENCE_EXTERNAL, "Reference In"),
    KVX3_ENUM_TEXT(KVX3_REFERENCE_INPUT1, "SDI In 1"),
    KVX3_ENUM_TEXT(KVX3_REFERENCE_INPUT2, "SDI In 2"),
    KVX3_ENUM_TEXT(KVX3_REFERENCE_FREERUN, "Free Run"),
    KVX3_ENUM_TEXT(KVX3_REFERENCE_ANALOG_INPUT, "Analog In"),
    KVX3_ENUM_TEXT(KVX3_REFERENCE_HDMI_INPUT, "HDMI In 1"),
    KVX3_ENUM_TEXT(KVX3_REFERENCE_INPUT3, "SDI In 3"),
    KVX3_ENUM_TEXT(KVX3_REFERENCE_INPUT4, "SDI In 4"),
    KVX3_ENUM_TEXT(KVX3_REFERENCE_INPUT5, "SDI In 5"),
    KVX3_ENUM_TEXT(KVX3_REFERENCE_INPUT6, "SDI In 6"),
    KVX3_ENUM_TEXT(KVX3_REFERENCE_INPUT7, "SDI In 7"),
    KVX3_ENUM_TEXT(KVX3_REFERENCE_INPUT8, "SDI In 8"),
    KVX3_ENUM_TEXT(KVX3_REFERENCE_SFP1_PTP, "SFP 1 PTP"),
    KVX3_ENUM_TEXT(KVX3_REFERENCE_SFP1_PCR, "SFP 1 PCR"),
    KVX3_ENUM_TEXT(KVX3_REFERENCE_SFP2_PTP, "SFP 2 PTP"),
    KVX3_ENUM_TEXT(KVX3_REFERENCE_SFP2_PCR, "SFP 2 PCR"),
    KVX3_ENUM_TEXT(KVX3_REFERENCE_HDMI_INPUT2, "HDMI In 2"),
    KVX3_ENUM_TEXT(KVX3_REFERENCE_HDMI_INPUT3, "HDMI In 3"),
    KVX3_ENUM_TEXT(KVX3_REFERENCE_HDMI_INPUT4, "HDMI In 4")};

const KVX3EnumText kRegisterWriteModeTexts[] = {
    KVX3_ENUM_TEXT(KVX3_REGWRITE_SYNCTOFIELD, "Sync To Field"),
    KVX3_ENUM_TEXT(KVX3_REGWRITE_SYNCTOFRAME, "Sync To Frame"),
    KVX3_ENUM_TEXT(KVX3_REGWRITE_IMMEDIATE, "Immediate")};

// The error code itself is the index, so the order of these lines must follow the enumeration
// exactly: code 0 has an empty text and code 1 reads "Invalid channel". The declared size makes a
// surplus line a compile error, but a line too few would compile and leave null pointers at the
// end, from which no std::string may be built. Add a new code and its line together and in the
// same place.
const char* const kIpErrorTexts[KVX3IpErrNumErrors] = {
    "",
    "Invalid channel",
    "Invalid format",
    "Invalid bit depth",
    "Invalid height in ull mode",
    "Invalid number of levels in ull mode",
    "Ull mode not supported",
    "PexaIP card not ready",
    "Host software does not match device firmware",
    "SFP 1 not configured",
    "SFP 2 not configured",
    "Invalid IGMP version",
    "Failed to retrieve MAC address from ARP table",
    "Not supported for by this firmware",
    "Could not write SOM to MB",
    "Could not write sequence number to MB",
    "Could not write count to MB",
    "MB response timeout (no SOM)",
    "MB response timeout (no sequence number)",
    "MB response timeout (no bytecount)",
    "Response exceeds FIFO length",
    "No response from MB",
    "AcquireMailBoxLock timeout",
    "Invalid response from MB",
    "Invalid response size from MB",
    "MAC Address not found in response from MB",
    "MB Status Failure",
    "PTP Grand Master Info not found",
    "SDP too long",
    "SDP not found",
    "SDP is empty",
    "SDP is not valid",
    "Invalid SDP URL",
    "SDP does not contain video",
    "SDP does not contain audio",
    "SDP does not contain metadata",
    "SFP data not found",
    "Invalid configuration"};

const KVX3EnumText kVidProcModeTexts[] = {
    KVX3_ENUM_TEXT(AUTOCIRCVIDPROCMODE_MIX, "Mix"),
    KVX3_ENUM_TEXT(AUTOCIRCVIDPROCMODE_HORZWIPE, "HWipe"),
    KVX3_ENUM_TEXT(AUTOCIRCVIDPROCMODE_VERTWIPE, "VWipe"),
    KVX3_ENUM_TEXT(AUTOCIRCVIDPROCMODE_KEY, "Key"),
    KVX3_ENUM_TEXT(AUTOCIRCVIDPROCMODE_INVALID, "n/a")};

const KVX3EnumText kColorCorrectionModeTexts[] = {
    KVX3_ENUM_TEXT(KVX3_CCMODE_OFF, "Off"), KVX3_ENUM_TEXT(KVX3_CCMODE_RGB, "RGB"),
    KVX3_ENUM_TEXT(KVX3_CCMODE_YCbCr, "YCbCr"), KVX3_ENUM_TEXT(KVX3_CCMODE_3WAY, "3way"),
    KVX3_ENUM_TEXT(KVX3_CCMODE_INVALID, "n/a")};

// "KVX3_AudioChannel<first>_<last>" or "<first>-<last>" for group g of size n.
std::string ChannelGroupText(uint32_t group, uint32_t size, uint32_t groups, bool compact,
                             const char* invalidName)
{
    // Tests the range before any arithmetic. The short form of a bad group is empty and the long
    // form is the name the caller supplied.
    if (group >= groups)
        return compact ? "" : invalidName;
    // Groups count from 0 and channels from 1. For group 3 of size 4 the first channel is 3 * 4 +
    // 1 = 13 and the last is 3 * 4 + 4 = 16, so the texts are "13-16" and
    // "KVX3_AudioChannel13_16".
    const std::string first = std::to_string(group * size + 1);
    const std::string last = std::to_string(group * size + size);
    return compact ? first + "-" + last : "KVX3_AudioChannel" + first + "_" + last;
}

} // namespace

// The last uses of the macro; functions with special fallbacks or computed names follow in
// written-out form.
KVX3_DEFINE_TO_STRING(KVX3InputSourceToString, KVX3InputSource, kInputSourceTexts)
KVX3_DEFINE_TO_STRING(KVX3OutputDestinationToString, KVX3OutputDestination, kOutputDestinationTexts)
KVX3_DEFINE_TO_STRING(KVX3ReferenceSourceToString, KVX3ReferenceSource, kReferenceSourceTexts)
KVX3_DEFINE_TO_STRING(KVX3RegisterWriteModeToString, KVX3RegisterWriteMode, kRegisterWriteModeTexts)

#undef KVX3_DEFINE_TO_STRING

std::string KVX3InterruptEnumToString(INTERRUPT_ENUMS value)
{
    // The texts are kept elsewhere; this only wraps the result as a std::string.
    return KVX3InterruptEnumString(value);
}

std::string KVX3IpErrorEnumToString(KVX3IpError value)
{
    // The bound is the same constant that sizes the table, so the check and the array cannot drift
    // apart. Code 0 returns an empty string, so an empty result does not mean an unknown code.
    return value < KVX3IpErrNumErrors ? kIpErrorTexts[value] : "Unknown IP error";
}

std::string AutoCircVidProcModeToString(AutoCircVidProcMode value, bool compact)
{
    return KVX3EnumTextOf(kVidProcModeTexts, value, compact, "??");
}

std::string KVX3ColorCorrectionModeToString(KVX3ColorCorrectionMode value, bool compact)
{
    return KVX3EnumTextOf(kColorCorrectionModeTexts, value, compact, "??");
}

std::string KVX3AudioSystemToString(KVX3AudioSystem value, bool compact)
{
    // Everything from the invalid enumerator upwards is treated as no audio system, so real
    // systems must be numbered below it.
    if (value >= KVX3_AUDIOSYSTEM_INVALID)
        return compact ? "NoAudio" : "KVX3_AUDIOSYSTEM_INVALID";
    // The value counts from 0 and the name from 1: value 0 gives "AudSys1" or
    // "KVX3_AUDIOSYSTEM_1". No table is involved, so a further system added below the invalid
    // enumerator gets its name without a change here.
    return (compact ? "AudSys" : "KVX3_AUDIOSYSTEM_") + std::to_string(value + 1);
}

std::string KVX3AudioChannelPairToString(KVX3AudioChannelPair value, bool compact)
{
    // 64 pairs cover channels 1 to 128; the last one, value 63, reads "127-128" in short form.
    return ChannelGroupText(value, 2, 64, compact, "KVX3_AUDIO_CHANNEL_PAIR_INVALID");
}

std::string KVX3AudioChannelQuadToString(KVX3Audio4ChannelSelect value, bool compact)
{
    // 32 groups of four cover the same 128 channels; value 31 reads "125-128".
    return ChannelGroupText(value, 4, 32, compact, "KVX3_AUDIO_CHANNEL_QUAD_INVALID");
}

std::string KVX3AudioChannelOctetToString(KVX3Audio8ChannelSelect value, bool compact)
{
    // 16 groups of eight also end at channel 128; value 15 reads "121-128". Size and group count
    // have to be changed together, in all three functions, if the number of channels changes.
    return ChannelGroupText(value, 8, 16, compact, "KVX3_AUDIO_CHANNEL_OCTET_INVALID");
}

std::string KVX3CrosspointToString(KVX3Crosspoint value)
{
    // The two directions use different index functions, so the direction must be settled first.
    // Whatever is not an input crosspoint is named as playout; there is no separate text for an
    // invalid value. An index of 0 is shown as 1.
    if (IsKVX3CrosspointInput(value))
        return "Capture " + std::to_string(GetIndexForKVX3CrosspointInput(value) + 1);
    return "Playout " + std::to_string(GetIndexForKVX3CrosspointChannel(value) + 1);
}

std::string KVX3M31VideoPresetToString(M31VideoPreset value, bool compact)
{
    // Built from a shared list in the same way as the video format names, with #name turning the
    // enumerator into its own text. The lookup below goes by position and never compares the
    // stored value, so the list must be in enumeration order, start at 0 and have no gaps.
    static const KVX3EnumText kPresets[] = {
#define KVX3_M31_PRESET(v, name, display) {v, #name, display},
#include "kvx3m31presets.def"
#undef KVX3_M31_PRESET
    };
    // Must come before the indexing below, which has no check of its own. A value out of range
    // gives an empty string in both forms.
    if (value >= M31_NUMVIDEOPRESETS)
        return std::string();
    return compact ? kPresets[value].display : kPresets[value].name;
}

// ---- Stream helpers ---------------------------------------------------------------------------

std::ostream& operator<<(std::ostream& out, const KVX3FrameDimensions dimensions)
{
    // A 1920 by 1080 picture prints as "1920Wx1080H".
    return out << dimensions.GetWidth() << "Wx" << dimensions.GetHeight() << "H";
}

ULWordSet& operator<<(ULWordSet& set, uint32_t value)
{
    // Returning the same set lets several values be added in one expression, as in set << 5 << 9.
    set.insert(value);
    return set;
}

std::ostream& operator<<(std::ostream& out, const RP188_STRUCT& timecode)
{
    // Hex output and the fill character stay in force on a stream until changed, so both are saved
    // before they are altered.
    const std::ios_base::fmtflags flags = out.flags();
    const char fill = out.fill();
    // The width applies to the next value only, which is why it is set again before each word,
    // while base and fill are set once. A word of 0x1234 prints as 00001234. The order is DBB,
    // high, low, so the high word is read before the low one.
    out << std::hex << std::nouppercase << std::setfill('0') << "DBB=0x" << std::setw(8)
        << timecode.DBB << "|HI=0x" << std::setw(8) << timecode.High << "|LO=0x" << std::setw(8)
        << timecode.Low;
    // Gives back the caller's formatting, including the letter case that nouppercase changed. The
    // fill character is not part of the flags and needs its own call.
    out.flags(flags);
    out.fill(fill);
    // Selects decimal after the flags are restored, so the stream is in decimal on return even if
    // the caller had set another base.
    return out << std::dec;
}

std::ostream& operator<<(std::ostream& out, const KVX3OutputCrosspointIDs& crosspoints)
{
    // The brackets are written even for an empty list, which prints as "[]".
    out << "[";
    // Runs by index so that the first item, i == 0, gets no comma. The separator has no space,
    // unlike the one in PrintCommaList.
    for (size_t i = 0; i < crosspoints.size(); ++i)
        out << (i ? "," : "") << KVX3OutputCrosspointIDToString(crosspoints[i], false);
    return out << "]";
}

namespace {

// Shared by the vector and set operators below; it needs only a container that can be walked and
// yields std::string. An empty container prints nothing at all, and two items print as "a, b".
template <typename Container>
std::ostream& PrintCommaList(std::ostream& out, const Container& texts)
{
    // A flag is used instead of an index because a set has no positions to count by.
    bool first = true;
    for (const std::string& t : texts)
    {
        out << (first ? "" : ", ") << t;
        first = false;
    }
    return out;
}

} // namespace

// Items keep the order and the duplicates of the vector. Both operators are in the global
// namespace while their argument types belong to std, so code in a namespace that declares its own
// operator<< does not find them without a using declaration.
std::ostream& operator<<(std::ostream& out, const std::vector<std::string>& texts)
{
    return PrintCommaList(out, texts);
}

// Items come out in the sorted order of the set, each text once, whatever the order of insertion.
std::ostream& operator<<(std::ostream& out, const std::set<std::string>& texts)
{
    return PrintCommaList(out, texts);
}
