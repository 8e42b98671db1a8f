// Translations between the REST model's enumerations and the device library's values, tests
// on video formats (SDI link rate, scan, 3G level) and the short texts the overlay shows.
// Stateless: callable from any thread; unknown inputs give a fixed default.
#pragma once

#include "OAIBitDepth.h"
#include "OAIColorSpace.h"
#include "OAIColorimetry.h"
#include "OAIColorfrontDynRangeGamut.h"
#include "OAIColorfrontDynRangeGamutLiveModeIn.h"
#include "OAIColorfrontDynRangeGamutLiveModeOut.h"
#include "OAIColorfrontDynRangeGamutTvModeIn.h"
#include "OAIColorfrontDynRangeGamutTvModeOut.h"
#include "OAIConnection.h"
#include "OAIPipelineRange.h"
#include "OAIRgbRange.h"
#include "OAIScanMode.h"
#include "OAISdiMode3g.h"
#include "OAITransfer.h"
#include "OAITransformMode.h"
#include "OAIVeliaConversion.h"
#include "OAIVideoFormat.h"
#include "kvx3cardtypes.h"
#include "kvx3enums.h"

#include <string>

namespace TavoSupport {

using namespace OpenAPI;

// A REST enumeration holding value number n (0 none, 1.. the schema's strings).
template <class E>
E oaiEnum(int n)
{
    // The template works on a default-built E and casts n to whatever type getValue() returns, so
    // one body serves each generated enumeration class. The cast checks no range: a number past
    // the schema's strings compiles and is stored as it is, so the caller answers for n.
    E e;
    e.setValue(static_cast<decltype(e.getValue())>(n));
    return e;
}

// The argument type picks the overload. Where two conversions take the same arguments, as
// convertToOAIBitDepth and convertToOAIRgbRange do with a VPIDBitDepth and hd, the return type has
// to be in the name, because C++ cannot overload on it.
OAIVideoFormat convertToOAI(KVX3VideoFormat format);
KVX3VideoFormat convertToKVX3(const OAIVideoFormat& format);
OAITransfer convertToOAI(KVX3VPIDTransferCharacteristics transfer);
KVX3VPIDTransferCharacteristics convertToKVX3VPID(const OAITransfer& transfer);
OAIColorimetry convertToOAI(KVX3VPIDColorimetry colorimetry);
KVX3VPIDColorimetry convertToKVX3VPID(const OAIColorimetry& colorimetry);
OAIColorSpace convertToOAI(VPIDSampling sampling);
VPIDSampling convertToKVX3VPID(const OAIColorSpace& colorSpace);
// One VPIDBitDepth value stands for both the depth and the range. Reading it therefore takes this
// call and convertToOAIRgbRange with the same depth and hd, and the three-argument
// convertToKVX3VPID joins the two parts again.
OAIBitDepth convertToOAIBitDepth(VPIDBitDepth depth, bool hd);
OAIRgbRange convertToOAIRgbRange(VPIDBitDepth depth, bool hd);
VPIDBitDepth convertToKVX3VPID(const OAIBitDepth& depth, const OAIRgbRange& range, bool hd);
KVX3VPIDRGBRange convertToKVX3VPID(const OAIRgbRange& range);
OAIColorSpace convertToOAIColorSpace(KVX3HDMIColorSpace colorSpace, bool is420);
OAIBitDepth convertToOAIBitDepth(KVX3HDMIBitDepth depth);
OAIConnection convertToOAIConnection(KVX3HDMIProtocol protocol);
// Picture and transport are separate flags because segmented-frame video carries a progressive
// picture on an interlaced transport: picture true, transport false.
OAIScanMode convertToOAIScanMode(bool progressivePicture, bool progressiveTransport);
bool isProgressivePicture(const OAIScanMode& mode);
bool isProgressiveTransport(const OAIScanMode& mode);
OAISdiMode3g convertToOAI3gMode(bool levelB);
bool is3GbMode(const OAISdiMode3g& mode);
OAIPipelineRange convertToOAIPipelineRange(const OAIRgbRange& range);
OAIRgbRange convertToOAIRgbRange(const OAIPipelineRange& range);

KVX3VideoFormat convertToSDI(KVX3VideoFormat format, bool levelB);
// The link count is a parameter because a signal split over two links puts less on each of them,
// so the format alone does not settle the rate.
bool isSdiHD(KVX3VideoFormat format, bool dualLink);
bool isSdi3g(KVX3VideoFormat format, bool dualLink);
bool isSdi6g(KVX3VideoFormat format, bool dualLink);
bool isSdi12g(KVX3VideoFormat format, bool dualLink);
bool isSdiHighRate3g(KVX3VideoFormat format);
bool isSdiHighRate12g(KVX3VideoFormat format);
bool isProgressivePicture(KVX3VideoFormat format);
bool isProgressiveTransport(KVX3VideoFormat format);
// The result carries no failure flag. Ask canConvertToPsf, or canConvertToInt for the way back,
// where it matters whether a counterpart exists.
KVX3VideoFormat convertIntToPsf(KVX3VideoFormat format);
KVX3VideoFormat convertPsfToInt(KVX3VideoFormat format);
bool canConvertToPsf(KVX3VideoFormat format);
bool canConvertToInt(KVX3VideoFormat format);
bool canConvertTo3Gb(KVX3VideoFormat format);
KVX3VideoFormat convertToVideoFormat(KVX3Standard standard, KVX3FrameRate rate);

// These texts are std::string, while overlayLine takes QString, so a caller has to convert them.
std::string VPIDSamplingToString(VPIDSampling sampling);
std::string VPIDBitDepthToString(VPIDBitDepth depth, bool hd);
std::string VPIDTransferToString(KVX3VPIDTransferCharacteristics transfer);
std::string VPIDColorimetryToString(KVX3VPIDColorimetry colorimetry);
std::string VPIDLuminanceToString(KVX3VPIDLuminance luminance);
// Takes the bit depth, not a KVX3VPIDRGBRange, since the range is read out of the depth value as
// in convertToOAIRgbRange.
std::string VPIDRGBRangeToString(VPIDBitDepth depth, bool hd);
std::string videoFormatToString(KVX3VideoFormat format);
std::string transformModeToString(const OAITransformMode& mode);
std::string transformEntryToString(int entry);
std::string colorfrontRangeGamutToString(const OAIColorfrontDynRangeGamut& value);
std::string colorfrontRangeGamutTvInToString(const OAIColorfrontDynRangeGamutTvModeIn& value);
std::string colorfrontRangeGamutTvOutToString(const OAIColorfrontDynRangeGamutTvModeOut& value);
std::string colorfrontRangeGamutLiveInToString(const OAIColorfrontDynRangeGamutLiveModeIn& value);
std::string colorfrontRangeGamutLiveOutToString(const OAIColorfrontDynRangeGamutLiveModeOut& value);
std::string veliaConversionToString(const OAIVeliaConversion& value);

} // namespace TavoSupport
