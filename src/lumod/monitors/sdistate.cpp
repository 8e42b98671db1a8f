#include "sdistate.h"

#include "tavosupport.h"

#include "kvx3utilsnames.h"
#include "kvx3vpid.h"

#include <QDebug>

using namespace OpenAPI;
using namespace TavoSupport;

namespace lumodmonitors {

namespace {

// A VPID failing this many polls in a row no longer stands in for the last good one.
constexpr uint32_t kVpidHoldPolls = 12;
// Polls that confirm a candidate before the next equal one adopts it, and the emission beat.
constexpr uint32_t kConfirmPolls = 8;
constexpr uint32_t kEmitBeat = 8;
constexpr int kUnknownFormat = 2;

bool sameText(const OAISDI& a, const OAISDI& b)
{
    return a.asJson() == b.asJson();
}

} // namespace

OAISDI sdiState(KVX3VideoFormat format, uint32_t vpid, bool levelB)
{
    OAISDI s;
    if (vpid == 0) {
        s.setColorSpace(oaiEnum<OAIColorSpace>(2));
        s.setRgbRange(oaiEnum<OAIRgbRange>(2));
        s.setBitDepth(oaiEnum<OAIBitDepth>(2));
        s.setScanMode(convertToOAIScanMode(isProgressivePicture(format), isProgressiveTransport(format)));
        s.setColorimetry(oaiEnum<OAIColorimetry>(2));
        s.setTransfer(oaiEnum<OAITransfer>(2));
    } else {
        const CKVX3VPID v(vpid);
        const OAIColorSpace colorSpace = convertToOAI(v.GetSampling());
        const bool rgb = colorSpace.getValue() == 3;
        const bool hd = isSdiHD(format, rgb);
        s.setColorSpace(colorSpace);
        s.setRgbRange(convertToOAIRgbRange(v.GetBitDepth(), hd));
        s.setBitDepth(convertToOAIBitDepth(v.GetBitDepth(), hd));
        if (!rgb) {
            s.setScanMode(levelB ? oaiEnum<OAIScanMode>(2)
                                 : convertToOAIScanMode(v.GetProgressivePicture(),
                                                        v.GetProgressiveTransport()));
        }
        s.setColorimetry(convertToOAI(v.GetColorimetry()));
        s.setTransfer(convertToOAI(v.GetTransferCharacteristics()));
    }
    s.setSdiMode3g(convertToOAI3gMode(levelB));
    const bool psf = s.is_scan_mode_Set() && s.getScanMode().getValue() == 4;
    s.setFormat(convertToOAI(psf ? convertIntToPsf(format) : format));
    return s;
}

void SdiInputDebounce::restart()
{
    adoptedState.setFormat(oaiEnum<OAIVideoFormat>(kUnknownFormat));
    candidateState.setFormat(oaiEnum<OAIVideoFormat>(kUnknownFormat));
    stableCount = 0;
    lastGoodFormat = KVX3_FORMAT_UNKNOWN;
    lastGoodVpid = 0;
    vpidFailCount = 0;
    hasLastGood = false;
    measured = false;
}

bool SdiInputDebounce::pollClosed()
{
    if (adoptedState.getFormat().getValue() != kUnknownFormat) {
        adoptedState.setFormat(oaiEnum<OAIVideoFormat>(kUnknownFormat));
        qDebug() << "input format changed to UNKNOWN";
    }
    candidateState.setFormat(oaiEnum<OAIVideoFormat>(kUnknownFormat));
    stableCount = 0;
    measured = true;
    return beat();
}

bool SdiInputDebounce::poll(KVX3VideoFormat format, uint32_t vpid, bool vpidRead, bool levelB)
{
    if (!vpidRead) {
        // A short drop-out of the VPID is bridged by the last good reading; with none since
        // the restart there is nothing to bridge with, and the format read stands.
        vpid = 0;
        if (hasLastGood && vpidFailCount < kVpidHoldPolls) {
            vpid = lastGoodVpid;
            format = lastGoodFormat;
            ++vpidFailCount;
        }
    } else {
        lastGoodFormat = format;
        lastGoodVpid = vpid;
        vpidFailCount = 0;
        hasLastGood = true;
    }
    settle(sdiState(format, vpid, levelB), format, vpid);
    return beat();
}

void SdiInputDebounce::settle(const OAISDI& reading, KVX3VideoFormat format, uint32_t vpid)
{
    if (sameText(reading, adoptedState)) {
        stableCount = 0;
        return;
    }
    if (stableCount < kConfirmPolls) {
        stableCount = sameText(reading, candidateState) ? stableCount + 1 : 0;
        candidateState = reading;
        return;
    }
    if (sameText(reading, candidateState)) {
        adoptedState = reading;
        measured = true;
        candidateState.setFormat(oaiEnum<OAIVideoFormat>(kUnknownFormat));
        qDebug().noquote() << QString("input format changed to %1 %2")
                                  .arg(QString::fromStdString(KVX3VideoFormatToString(format, false)))
                                  .arg(vpid, 0, 16);
    }
    stableCount = 0;
    emitCount = kEmitBeat;
}

bool SdiInputDebounce::beat()
{
    // The "Unknown" a restart leaves is no reading: sent, it would set the path up for a
    // missing input just before the real one is adopted.
    if (!measured)
        return false;
    if (++emitCount > kEmitBeat) {
        emitCount = 0;
        return true;
    }
    return false;
}

} // namespace lumodmonitors
