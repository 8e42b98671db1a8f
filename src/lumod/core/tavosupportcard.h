// The card helpers of TavoSupport: register bits the personalities and the input monitor set
// and read (anc pass-through, HFR dual link, SDI RGB blank, genlock, down-converter), video
// format programming with the HFR dual-link form, and the format mappings they share.
#pragma once

#include "kvx3card.h"
#include "kvx3enums.h"

#include <QString>

namespace TavoSupport {

bool setAncPassthrough(CKVX3Card& card, bool on);
bool getAncPassthrough(CKVX3Card& card);
bool setHfrDualLink(CKVX3Card& card, bool on);
bool getHfrDualLink(CKVX3Card& card);
bool setSdiRgbBlank(CKVX3Card& card, bool on);
bool getSdiRgbBlank(CKVX3Card& card);
bool SetVideoFormat(CKVX3Card& card, KVX3VideoFormat format, bool keepTiming,
                    bool keepVancSettings, KVX3Channel channel, bool hfrDualLink);
bool GetVideoFormat(CKVX3Card& card, KVX3VideoFormat& format, KVX3Channel channel);
bool isGenlocked(CKVX3Card& card, bool& freeRun);
void setDownConverter(CKVX3Card& card, bool rgb, bool fullRange);

bool GetDownConvert(KVX3VideoFormat format, KVX3VideoFormat& out);
bool Get2k4kCrop(KVX3VideoFormat format, KVX3VideoFormat& out);
KVX3Standard getSDIVideoStandard(KVX3VideoFormat format, bool levelB);
KVX3Standard getHDMIVideoStandard(KVX3VideoFormat format);
KVX3FrameRate getHDMIFrameRate(KVX3VideoFormat format);
int getOverlayLabelSize();
int getOverlayDataSize();
// One line of an overlay text: "< ", the label padded to the label width, the value padded to
// the data width, " >" and a line feed; longer texts are not cut.
QString overlayLine(const QString& label, const QString& value);

} // namespace TavoSupport
