// Format and enumeration utilities: video format arithmetic, frame rates and audio cadence,
// format predicates, the channel/source/timecode maps and the frame-rate families.
// Every function here is pure (the families are built once on first use).
#ifndef KVX3UTILS_H
#define KVX3UTILS_H

#include "kvx3enums.h"
#include "kvx3utilsfirmware.h"
#include "kvx3utilshdr.h"
#include "kvx3utilsnames.h"

#include <cstdint>
#include <set>

// ---- Video format arithmetic ----------------------------------------------------------------

// True for the 155 values that name a format.
bool IsDefinedVideoFormat(KVX3VideoFormat format);

// The calls from here to the write sizes turn one format value into another by enumeration alone.
// No device is passed in, so an answer says nothing about whether a given model supports the
// result; for that, look it up in the sets from kvx3supporteditems.h.
KVX3Standard GetKVX3StandardFromVideoFormat(KVX3VideoFormat format);
KVX3FrameGeometry GetKVX3FrameGeometryFromVideoFormat(KVX3VideoFormat format);
KVX3FrameRate GetKVX3FrameRateFromVideoFormat(KVX3VideoFormat format);
KVX3VideoFormat GetSupportedKVX3VideoFormatFromInputVideoFormat(KVX3VideoFormat format);
KVX3VideoFormat GetQuarterSizedVideoFormat(KVX3VideoFormat format);
// The square division is the default, so a caller that needs the other kind has to pass false; the
// format argument alone does not settle the choice.
KVX3VideoFormat GetQuadSizedVideoFormat(KVX3VideoFormat format, bool isSquareDivision = true);
KVX3FrameGeometry GetQuarterSizedGeometry(KVX3FrameGeometry geometry);
KVX3FrameGeometry Get4xSizedGeometry(KVX3FrameGeometry geometry);
KVX3Standard GetQuarterSizedStandard(KVX3Standard standard);
// The 4096-wide result must be asked for, since the flag defaults to false.
KVX3Standard Get4xSizedStandard(KVX3Standard standard, bool is4096Wide = false);
// The geometry code is a raw byte, not an enumerator, so the compiler cannot catch a value of the
// wrong kind.
KVX3Standard GetKVX3StandardFromScanGeometry(uint8_t geometryCode, bool isProgressive);
KVX3FrameGeometry GetNormalizedFrameGeometry(KVX3FrameGeometry geometry);
KVX3FrameGeometry GetVANCFrameGeometry(KVX3FrameGeometry geometry, KVX3VANCMode vancMode);
bool HasVANCGeometries(KVX3FrameGeometry geometry);
KVX3VANCMode GetVANCModeForGeometry(KVX3FrameGeometry geometry);
KVX3FrameGeometry GetGeometryFromStandard(KVX3Standard standard);
// A geometry does not tell progressive from interlaced, so the scan is a separate argument here.
// It defaults to progressive; pass false for interlaced, or a round trip through
// GetGeometryFromStandard may not return the standard it started from.
KVX3Standard GetStandardFromGeometry(KVX3FrameGeometry geometry, bool isProgressive = true);
uint32_t GetKVX3FrameGeometryHeight(KVX3FrameGeometry geometry);
uint32_t GetKVX3FrameGeometryWidth(KVX3FrameGeometry geometry);
KVX3FrameGeometry GetGeometryFromFrameDimensions(const KVX3FrameDimensions& dimensions);
uint32_t GetDisplayWidth(KVX3VideoFormat format);
uint32_t GetDisplayHeight(KVX3VideoFormat format);
// This takes the same arguments as GetVideoWriteSize and returns the same type, so swapping the
// two compiles without a warning. Both count without VANC lines unless a mode is passed; give both
// the same mode when their results are compared.
uint32_t GetVideoActiveSize(KVX3VideoFormat format, KVX3FrameBufferFormat pixelFormat,
                            KVX3VANCMode vancMode = KVX3_VANCMODE_OFF);
uint32_t GetVideoWriteSize(KVX3VideoFormat format, KVX3FrameBufferFormat pixelFormat,
                           KVX3VANCMode vancMode = KVX3_VANCMODE_OFF);

// ---- Frame rates and audio cadence ----------------------------------------------------------

double GetFramesPerSecond(KVX3FrameRate rate);
// The ratio form keeps rates exact that a double can only approximate, such as 30000/1001. Prefer
// it when the result feeds further integer arithmetic, and check the returned bool before using
// the two outputs.
bool GetFramesPerSecond(KVX3FrameRate rate, uint32_t& numerator, uint32_t& denominator);
uint32_t GetScaleFromFrameRate(KVX3FrameRate rate);
KVX3FrameRate GetFrameRateFromScale(int64_t scale, int64_t duration, KVX3FrameRate referenceRate);
KVX3FrameRate GetKVX3FrameRateFromNumeratorDenominator(uint32_t numerator, uint32_t denominator);
// Some rates have no whole number of samples per frame, so the count depends on the place in the
// cadence. At 48000 Hz and 30000/1001 frames per second a frame lasts 1601.6 samples, which comes
// out whole only over five frames, at 8008. Leaving out cadenceFrame asks for frame 0 each time,
// so a running stream must pass its frame number.
uint32_t GetAudioSamplesPerFrame(KVX3FrameRate rate, KVX3AudioRate audioRate,
                                 uint32_t cadenceFrame = 0, bool smpte372 = false);
// Samples in frames 0 to frameNumber - 1, in 64-bit arithmetic throughout.
uint64_t GetTotalAudioSamplesFromFrameNbrZeroUpToFrameNbr(KVX3FrameRate rate,
                                                          KVX3AudioRate audioRate,
                                                          uint32_t frameNumber);
double GetAudioSamplesPerSecond(KVX3AudioRate audioRate);
// Unlike GetAudioSamplesPerFrame, this gives cadenceFrame no default, so the caller has to keep
// track of its position.
uint32_t GetVaricamRepeatCount(KVX3FrameRate sequenceRate, KVX3FrameRate playRate,
                               uint32_t cadenceFrame);

// ---- Format predicates, search and conversion modes -----------------------------------------

bool IsPSF(KVX3VideoFormat format);
bool IsProgressivePicture(KVX3VideoFormat format);
// The parameter type picks between this and the next overload, so keep the value in its own type,
// standard or video format.
bool IsProgressiveTransport(KVX3Standard standard);
bool IsProgressiveTransport(KVX3VideoFormat format);
bool Is2KFormat(KVX3VideoFormat format);
bool Is4KFormat(KVX3VideoFormat format);
bool Is8KFormat(KVX3VideoFormat format);
bool IsVideoFormatA(KVX3VideoFormat format);
bool IsVideoFormatB(KVX3VideoFormat format);
bool IsVideoFormatJ2KSupported(KVX3VideoFormat format);
bool IsRGBFormat(KVX3FrameBufferFormat format);
bool IsYCbCrFormat(KVX3FrameBufferFormat format);
bool IsAlphaChannelFormat(KVX3FrameBufferFormat format);
bool IsRaw(KVX3FrameBufferFormat format);
bool Is8BitFrameBufferFormat(KVX3FrameBufferFormat format);
bool IsTransportCompatibleFormat(KVX3VideoFormat format1, KVX3VideoFormat format2);
// Both arguments have the same type and their order carries the meaning: the format at hand first,
// the wanted one second.
KVX3VideoFormat GetTransportCompatibleFormat(KVX3VideoFormat format, KVX3VideoFormat wanted);
// Height comes before width, and both are 16-bit, so a swapped pair still compiles. The same goes
// for the three flags at the end.
KVX3VideoFormat GetFirstMatchingVideoFormat(KVX3FrameRate rate, uint16_t displayHeight,
                                            uint16_t displayWidth, bool isInterlaced,
                                            bool isLevelB, bool isPSF);
uint32_t KVX3FramesizeToByteCount(KVX3Framesize size);
uint32_t KVX3AudioBufferSizeToByteCount(KVX3AudioBufferSize size);
KVX3VideoFormat GetInputForConversionMode(KVX3ConversionMode mode);
KVX3VideoFormat GetOutputForConversionMode(KVX3ConversionMode mode);
// The input format comes first, the output format second. GetInputForConversionMode and
// GetOutputForConversionMode go the other way, from a mode to one of its two formats.
KVX3ConversionMode GetConversionMode(KVX3VideoFormat inFormat, KVX3VideoFormat outFormat);

// ---- Channel, source, destination and timecode maps -----------------------------------------

KVX3Crosspoint KVX3ChannelToOutputCrosspoint(KVX3Channel channel);
KVX3Crosspoint KVX3ChannelToInputCrosspoint(KVX3Channel channel);
INTERRUPT_ENUMS KVX3ChannelToOutputInterrupt(KVX3Channel channel);
INTERRUPT_ENUMS KVX3ChannelToInputInterrupt(KVX3Channel channel);
KVX3OutputDestination KVX3ChannelToOutputDestination(KVX3Channel channel);
// To ask for field2 a caller must also spell out embeddedLTC, because the defaults fill in from
// the right.
KVX3TCIndex KVX3ChannelToTimecodeIndex(KVX3Channel channel, bool embeddedLTC = false,
                                       bool field2 = false);
KVX3InputSource KVX3ChannelToInputSource(KVX3Channel channel,
                                         KVX3InputSourceKinds kinds = KVX3_INPUTSOURCES_SDI);
KVX3EmbeddedAudioInput KVX3ChannelToEmbeddedAudioInput(KVX3Channel channel);
KVX3AudioSystem KVX3ChannelToAudioSystem(KVX3Channel channel);
KVX3Channel GetKVX3ChannelForIndex(uint32_t index);
uint32_t GetIndexForKVX3Channel(KVX3Channel channel);

KVX3Crosspoint KVX3InputSourceToChannelSpec(KVX3InputSource source);
KVX3ReferenceSource KVX3InputSourceToReferenceSource(KVX3InputSource source);
KVX3Channel KVX3InputSourceToChannel(KVX3InputSource source);
KVX3AudioSystem KVX3InputSourceToAudioSystem(KVX3InputSource source);
// There is no field2 argument, unlike in KVX3ChannelToTimecodeIndex, so a caller that must choose
// the field goes through the channel.
KVX3TCIndex KVX3InputSourceToTimecodeIndex(KVX3InputSource source, bool embeddedLTC = false);
KVX3EmbeddedAudioInput KVX3InputSourceToEmbeddedAudioInput(KVX3InputSource source);
KVX3AudioSource KVX3InputSourceToAudioSource(KVX3InputSource source);
uint32_t GetIndexForKVX3InputSource(KVX3InputSource source);
KVX3InputSource GetKVX3InputSourceForIndex(uint32_t index,
                                           KVX3InputSourceKinds kinds = KVX3_INPUTSOURCES_SDI);
KVX3InputSource GetKVX3HDMIInputSourceForIndex(uint32_t index);
KVX3Channel KVX3OutputDestinationToChannel(KVX3OutputDestination destination);

// Only the channel comes back; the embeddedLTC and field2 choices that led to an index are not
// part of the result.
KVX3Channel KVX3TimecodeIndexToChannel(KVX3TCIndex index);
KVX3InputSource KVX3TimecodeIndexToInputSource(KVX3TCIndex index);

// The result does not say whether the crosspoint was an input or an output. Test the crosspoint
// itself with the two predicates below where that matters.
KVX3Channel KVX3CrosspointToKVX3Channel(KVX3Crosspoint crosspoint);
bool IsKVX3CrosspointInput(KVX3Crosspoint crosspoint);
bool IsKVX3CrosspointOutput(KVX3Crosspoint crosspoint);
// Three index pairs follow: channel crosspoints, input crosspoints and all crosspoints. Each index
// is a plain uint32_t, so convert it back only with the partner of the function that produced it.
KVX3Crosspoint GetKVX3CrosspointChannelForIndex(uint32_t index);
uint32_t GetIndexForKVX3CrosspointChannel(KVX3Crosspoint crosspoint);
KVX3Crosspoint GetKVX3CrosspointInputForIndex(uint32_t index);
uint32_t GetIndexForKVX3CrosspointInput(KVX3Crosspoint crosspoint);
KVX3Crosspoint GetKVX3CrosspointForIndex(uint32_t index);
uint32_t GetIndexForKVX3Crosspoint(KVX3Crosspoint crosspoint);

// ---- Frame-rate families and format relations -----------------------------------------------

typedef std::set<KVX3FrameGeometry> KVX3GeometrySet;
// Both set types are returned by value, so a caller may change its copy freely; duplicates
// collapse and iteration follows the enumerators' order.
typedef std::set<KVX3TCIndex> KVX3TCIndexes;

// A family is itself expressed as a KVX3FrameRate, so the result can be compared directly with
// that of another call.
KVX3FrameRate GetFrameRateFamily(KVX3FrameRate rate);
bool IsMultiFormatCompatible(KVX3FrameRate rate1, KVX3FrameRate rate2);
bool IsMultiFormatCompatible(KVX3VideoFormat format1, KVX3VideoFormat format2);
KVX3GeometrySet GetRelatedGeometries(KVX3FrameGeometry geometry);
KVX3TCIndexes GetTCIndexesForSDIConnector(KVX3Channel channel);

#endif // KVX3UTILS_H
