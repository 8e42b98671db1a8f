// REST enumeration numbers the video set-up compares against (schema position plus one; 0 is
// "no value"), and the "set and not Auto" reading of an optional setting.
#pragma once

namespace videosetup {

template <class E>
int num(const E& e)
{
    return static_cast<int>(e.getValue());
}

// The value of an optional override, or `fallback` when it is unset or "Auto" (1).
template <class E>
int overrideOr(bool isSet, const E& e, int fallback)
{
    return isSet && num(e) != 1 ? num(e) : fallback;
}

enum : int {
    kColorSpaceRgb = 3,                                             // "4:4:4 RGB"
    kRangeAuto = 1, kRangeFull = 2, kRangeNarrow = 3,               // "SMPTE Full" / "SMPTE Narrow"
    kColorimetryBT709 = 2, kColorimetryBT2020 = 3,
    kTransferSDR = 2, kTransferHLG = 3, kTransferPQ = 4,
    kBitDepth12 = 3,                                                // "12 Bit"
    kPreviewTapInput = 1,
    kDownConvert2K = 2,                                             // "2K/1080p"
    kCropAuto = 1, kCropOn = 2, kCropOff = 3,
    kConnectionHdmi = 2,
    kFormatAuto = 1,
    kColorfrontModeTv = 1, kColorfrontModeLive = 2,
};

} // namespace videosetup
