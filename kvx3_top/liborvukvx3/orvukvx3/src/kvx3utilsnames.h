// Enumeration texts. Each ...ToString function takes a value and a display flag: false gives the
// enumerator's name as text, true a short display text; a value the function does not know gives
// the empty text (a few give "???" or "??" as noted).
#ifndef KVX3UTILSNAMES_H
#define KVX3UTILSNAMES_H

#include "kvx3enums.h"

#include <cstdint>
#include <iosfwd>
#include <set>
#include <string>
#include <vector>

// ---- Model names ------------------------------------------------------------------------------
std::string KVX3DeviceIDToString(KVX3DeviceID id, bool forRetailDisplay = false);

// ---- Short tables -----------------------------------------------------------------------------
std::string KVX3ChannelToString(KVX3Channel value, bool compact = false);
std::string KVX3AudioRateToString(KVX3AudioRate value, bool compact = false);
std::string KVX3AudioBufferSizeToString(KVX3AudioBufferSize value, bool compact = false);
std::string KVX3AudioLoopBackToString(KVX3AudioLoopBack value, bool compact = false);
std::string KVX3EmbeddedAudioClockToString(KVX3EmbeddedAudioClock value, bool compact = false);
std::string KVX3TaskModeToString(KVX3EveryFrameTaskMode value, bool compact = false);
std::string KVX3FramesizeToString(KVX3Framesize value, bool compact = false);
std::string KVX3ModeToString(KVX3Mode value, bool compact = false);
std::string KVX3VANCModeToString(KVX3VANCMode value, bool compact = false);
std::string KVX3MixerKeyerModeToString(KVX3MixerKeyerMode value, bool compact = false);
std::string KVX3MixerInputControlToString(KVX3MixerKeyerInputControl value, bool compact = false);
std::string KVX3VideoLimitingToString(KVX3VideoLimiting value, bool compact = false);
std::string KVX3BreakoutTypeToString(KVX3BreakoutType value, bool compact = false);
std::string KVX3AncDataRgnToStr(KVX3AncillaryDataRegion value, bool compact = false);
std::string KVX3UpConvertModeToString(KVX3UpConvertMode value, bool compact = false);
std::string KVX3DownConvertModeToString(KVX3DownConvertMode value, bool compact = false);
std::string KVX3IsoConvertModeToString(KVX3IsoConvertMode value, bool compact = false);
std::string KVX3HDMIBitDepthToString(KVX3HDMIBitDepth value, bool compact = false);
std::string KVX3HDMIAudioChannelsToString(KVX3HDMIAudioChannels value, bool compact = false);
std::string KVX3HDMIProtocolToString(KVX3HDMIProtocol value, bool compact = false);
std::string KVX3HDMIRangeToString(KVX3HDMIRange value, bool compact = false);
std::string KVX3HDMIColorSpaceToString(KVX3HDMIColorSpace value, bool compact = false);
std::string KVX3AudioFormatToString(KVX3AudioFormat value, bool compact = false);
std::string KVX3EmbeddedAudioInputToString(KVX3EmbeddedAudioInput value, bool compact = false);
std::string KVX3AudioSourceToString(KVX3AudioSource value, bool compact = false);
std::string KVX3TCIndexToString(KVX3TCIndex value, bool compact = false);

// ---- Crosspoints and widgets ------------------------------------------------------------------
std::string KVX3InputCrosspointIDToString(KVX3InputCrosspointID value, bool compact = false);
std::string KVX3OutputCrosspointIDToString(KVX3OutputCrosspointID value, bool compact = false);
std::string KVX3WidgetIDToString(KVX3WidgetID value, bool compact = false);
std::string KVX3WidgetTypeToString(KVX3WidgetType value, bool compact = false);

// ---- Video format, standard, geometry, rate and pixel-format names ----------------------------
// The flag names interlaced formats by frame rate ("1080i25") instead of field rate ("1080i50");
// "Unknown" for a value without a name.
std::string KVX3VideoFormatToString(KVX3VideoFormat value, bool useFrameRate = false);
std::string KVX3StandardToString(KVX3Standard value, bool compact = false);
std::string KVX3FrameBufferFormatToString(KVX3FrameBufferFormat value, bool compact = false);
std::string KVX3FrameGeometryToString(KVX3FrameGeometry value, bool compact = false);
std::string KVX3FrameRateToString(KVX3FrameRate value, bool compact = false);

// ---- Signal, mode, audio, crosspoint and encoder-preset names ---------------------------------
std::string KVX3InputSourceToString(KVX3InputSource value, bool compact = false);
std::string KVX3OutputDestinationToString(KVX3OutputDestination value, bool compact = false);
std::string KVX3ReferenceSourceToString(KVX3ReferenceSource value, bool compact = false);
std::string KVX3RegisterWriteModeToString(KVX3RegisterWriteMode value, bool compact = false);
std::string KVX3InterruptEnumToString(INTERRUPT_ENUMS value);
std::string KVX3IpErrorEnumToString(KVX3IpError value);
std::string AutoCircVidProcModeToString(AutoCircVidProcMode value, bool compact = false);
std::string KVX3ColorCorrectionModeToString(KVX3ColorCorrectionMode value, bool compact = false);
std::string KVX3AudioSystemToString(KVX3AudioSystem value, bool compact = false);
std::string KVX3AudioChannelPairToString(KVX3AudioChannelPair value, bool compact = false);
std::string KVX3AudioChannelQuadToString(KVX3Audio4ChannelSelect value, bool compact = false);
std::string KVX3AudioChannelOctetToString(KVX3Audio8ChannelSelect value, bool compact = false);
std::string KVX3CrosspointToString(KVX3Crosspoint value);
std::string KVX3M31VideoPresetToString(M31VideoPreset value, bool compact = false);

// ---- Stream helpers ---------------------------------------------------------------------------
struct RP188_STRUCT;
typedef std::vector<KVX3OutputCrosspointID> KVX3OutputCrosspointIDs;
typedef std::set<uint32_t> ULWordSet;

// 1920 by 1080 prints as 1920Wx1080H.
std::ostream& operator<<(std::ostream& out, const KVX3FrameDimensions dimensions);
// Inserts the number into the set and returns the set, so that insertions chain.
ULWordSet& operator<<(ULWordSet& set, uint32_t value);
// "DBB=0x........|HI=0x........|LO=0x........" in lower-case hexadecimal.
std::ostream& operator<<(std::ostream& out, const RP188_STRUCT& timecode);
std::ostream& operator<<(std::ostream& out, const KVX3OutputCrosspointIDs& crosspoints);
std::ostream& operator<<(std::ostream& out, const std::vector<std::string>& texts);
std::ostream& operator<<(std::ostream& out, const std::set<std::string>& texts);

#endif // KVX3UTILSNAMES_H
