// The complete set of one kind of item that a model supports: video formats, pixel formats,
// standards, input sources, output destinations and frame rates; and set unions of them.
#ifndef KVX3SUPPORTEDITEMS_H
#define KVX3SUPPORTEDITEMS_H

#include "kvx3enums.h"

#include <set>

typedef std::set<KVX3VideoFormat> KVX3VideoFormatSet;
typedef std::set<KVX3FrameBufferFormat> KVX3FrameBufferFormatSet;
typedef std::set<KVX3Standard> KVX3StandardSet;
typedef std::set<KVX3InputSource> KVX3InputSourceSet;
typedef std::set<KVX3OutputDestination> KVX3OutputDestinations;
typedef std::set<KVX3FrameRate> KVX3FrameRateSet;

// Every set is emptied first. DEVICE_ID_NOTFOUND stands for "any device": it gets every defined
// format, source and destination; any other unknown model gets empty sets.
bool KVX3DeviceGetSupportedVideoFormats(KVX3DeviceID id, KVX3VideoFormatSet& formats);
bool KVX3DeviceGetSupportedPixelFormats(KVX3DeviceID id, KVX3FrameBufferFormatSet& formats);
bool KVX3DeviceGetSupportedStandards(KVX3DeviceID id, KVX3StandardSet& standards);
// kinds must be 1 (SDI), 2 (HDMI), 4 (analog) or 0xFF (all); other values give false.
bool KVX3DeviceGetSupportedInputSources(KVX3DeviceID id, KVX3InputSourceSet& sources,
                                        KVX3InputSourceKinds kinds = KVX3_INPUTSOURCES_ALL);
bool KVX3DeviceGetSupportedOutputDests(KVX3DeviceID id, KVX3OutputDestinations& destinations,
                                       KVX3InputSourceKinds kinds = KVX3_INPUTSOURCES_ALL);
bool KVX3DeviceGetSupportedFrameRates(KVX3DeviceID id, KVX3FrameRateSet& rates);

KVX3FrameBufferFormatSet& operator+=(KVX3FrameBufferFormatSet& left,
                                     const KVX3FrameBufferFormatSet right);
KVX3StandardSet& operator+=(KVX3StandardSet& left, const KVX3StandardSet right);
KVX3InputSourceSet& operator+=(KVX3InputSourceSet& left, const KVX3InputSourceSet& right);
KVX3OutputDestinations& operator+=(KVX3OutputDestinations& left,
                                   const KVX3OutputDestinations& right);
KVX3FrameRateSet& operator+=(KVX3FrameRateSet& left, const KVX3FrameRateSet& right);

#endif // KVX3SUPPORTEDITEMS_H
