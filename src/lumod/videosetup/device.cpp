// The device set-up sequence: FPGA design check, board format and reference from the input and
// the frame store, the input status report, then converters, output and routing.
#include "videosetup.h"

#include "TavoFirmware.h"
#include "cardretry.h"
#include "enumvalues.h"
#include "kvx3csclut.h"
#include "kvx3devicescanner.h"
#include "kvx3utilsnames.h"
#include "sdireading.h"
#include "sdistate.h"
#include "tavosupport.h"
#include "tavosupportcard.h"

#include <QDebug>
#include <QString>

namespace videosetup {

namespace {

using TavoSupport::oaiEnum;

constexpr KVX3VideoFormat kDefaultFormat = KVX3_FORMAT_1080p_2400;
constexpr int kSettleInterrupts = 10;

// A design reload restarts the personality, whose set-up checks the design again. One reload
// per set-up: while the restart runs, a check that still sees another design refuses to load
// again instead of recursing without end. All personalities run on the main thread.
struct ReloadState
{
    int depth = 0;
    bool refused = false;
};
ReloadState gReload;

// A card that could not be reloaded or reopened: how often it was tried and the pause before
// the next try; and whether a load failed since the personality last came up.
CardRetry gRecovery;
bool gLoadFailed = false;

// Reads of the board's design before an unreadable one is taken for an answer.
constexpr int kDesignReads = 3;

// The design the card holds: the one it shows while its FPGA is programmed. A read that fails
// (a busy moment of the board) is no design: it is read again before a reload is based on it.
KVX3DeviceID readDesign(CKVX3Card& card)
{
    if (!card.IsXilinxProgrammed())
        return DEVICE_ID_NOTFOUND;
    KVX3DeviceID id = card.GetDeviceID();
    for (int read = 1; read < kDesignReads && id == DEVICE_ID_NOTFOUND; ++read)
        id = card.GetDeviceID();
    return id;
}

QString hexId(uint32_t id)
{
    return QStringLiteral("0x") + QString::number(id, 16);
}

} // namespace

OAISDI defaultInputDescription()
{
    OAISDI d;
    d.setFormat(oaiEnum<OpenAPI::OAIVideoFormat>(2));          // "Unknown"
    d.setColorSpace(oaiEnum<OpenAPI::OAIColorSpace>(2));       // "4:2:2 YCbCr"
    d.setRgbRange(oaiEnum<OpenAPI::OAIRgbRange>(kRangeFull));   // "SMPTE Full"
    d.setBitDepth(oaiEnum<OpenAPI::OAIBitDepth>(2));           // "10 Bit"
    d.setScanMode(oaiEnum<OpenAPI::OAIScanMode>(2));           // "Progressive"
    d.setColorimetry(oaiEnum<OpenAPI::OAIColorimetry>(kColorimetryBT709));
    d.setTransfer(oaiEnum<OpenAPI::OAITransfer>(kTransferSDR));
    d.setSdiMode3g(oaiEnum<OpenAPI::OAISdiMode3g>(2));         // "A"
    return d;
}

FormatChoice chooseFormat(const TavoVideoSetupView& v)
{
    FormatChoice c;
    const KVX3VideoFormat input = TavoSupport::convertToKVX3(v.sdiInputState.getFormat());
    const bool hasInput = input != KVX3_FORMAT_UNKNOWN;
    c.videoFormat = v.videoFormat;
    if (v.frameStore.is_enabled_Set() && v.frameStore.isEnabled()) {
        if (hasInput && num(v.frameStore.getFormat()) == kFormatAuto) {
            c.videoFormat = input;
            c.reference = KVX3_REFERENCE_INPUT1;
        } else {
            c.videoFormat = TavoSupport::convertToKVX3(v.frameStore.getFormat());
            c.reference = KVX3_REFERENCE_FREERUN;
        }
        c.inputPresent = hasInput;
    } else if (hasInput) {
        c.videoFormat = input;
        c.reference = KVX3_REFERENCE_INPUT1;
        c.inputPresent = true;
    } else {
        c.reference = KVX3_REFERENCE_FREERUN;
        c.inputPresent = false;
    }
    if (c.videoFormat == KVX3_FORMAT_UNKNOWN) {
        c.videoFormat = kDefaultFormat;
        c.inputPresent = false;
        c.defaulted = true;
    }
    return c;
}

void setupDevice(TavoVideoSetupView& v, const TavoVideoPolicy& policy)
{
    const TavoVideoHooks& h = v.hooks;
    // A reload below runs a whole set-up of its own; the output is switched off when the format
    // differs from the one this set-up started with.
    const KVX3VideoFormat previous = v.videoFormat;
    if (h.setPreview)
        h.setPreview(false);
    if (policy.textLumaScaleAtStart && h.setTextLumaScale)
        h.setTextLumaScale(1.0f);
    if (!v.card.IsOpen())
        return;
    // One set-up per change, on the design it needs: when the card carries another, the reload
    // restarts the personality, whose start makes the set-up on the new design (and a failed
    // reload leaves it stopped).
    if (!carriesNeededDesign(v)) {
        checkFirmware(v, policy);
        return;
    }
    CKVX3Card& card = v.card;
    card.SetMultiFormatMode(false);

    const bool levelB = TavoSupport::is3GbMode(v.sdiInputState.getSdiMode3g());
    const FormatChoice c = chooseFormat(v);
    const bool frameStoreOn = v.frameStore.is_enabled_Set() && v.frameStore.isEnabled();
    const bool hasInput = TavoSupport::convertToKVX3(v.sdiInputState.getFormat()) != KVX3_FORMAT_UNKNOWN;
    card.SetReference(c.reference, false);
    if (!frameStoreOn && !hasInput)
        qWarning().noquote() << "No input detected";
    qDebug().noquote() << (c.reference == KVX3_REFERENCE_INPUT1 ? policy.referenceInputText : "Reference = Free Run");
    if (frameStoreOn)
        qDebug().noquote() << "Frame Store Enabled";
    if (c.defaulted)
        qWarning().noquote() << "Unknown format using default";
    v.videoFormat = c.videoFormat;
    v.inputPresent = c.inputPresent;

    if (v.videoFormat != previous)
        card.SetSDITransmitEnable(v.outputChannel, false);
    TavoSupport::SetVideoFormat(card, v.videoFormat, false, false, v.inputChannel, levelB);
    qInfo().noquote() << "board format is" << QString::fromStdString(KVX3VideoFormatToString(v.videoFormat));
    if (h.updateVideoFormat)
        h.updateVideoFormat();
    for (int i = 0; i < kSettleInterrupts; ++i)
        card.WaitForOutputVerticalInterrupt(KVX3_CHANNEL1, 1);

    const OAISDI candidate = v.inputPresent ? v.sdiInputState : defaultInputDescription();
    if (candidate.asJson() != v.sdiInputStatus.asJson()) {
        v.sdiInputStatus = candidate;
        if (h.sdiInputStatusChanged)
            h.sdiInputStatusChanged(v.sdiInputStatus);
    }

    for (KVX3Channel ch : {KVX3_CHANNEL1, KVX3_CHANNEL2, KVX3_CHANNEL3, KVX3_CHANNEL4}) {
        if (policy.colorSpaceMethodAllChannels || ch == KVX3_CHANNEL1 || ch == KVX3_CHANNEL4)
            card.SetColorSpaceMethod(KVX3_CSC_METHOD_ENHANCED, ch);
    }

    if (policy.transformBeforeConverters) {
        card.SetMixerFGInputControl(0, KVX3MIXERINPUTCONTROL_SHAPED);
        if (h.transform)
            h.transform();
        setupInputCSC(v, policy);
        setupOutputCSC(v, policy);
        setupRouting(v, policy);
    } else {
        setupInputCSC(v, policy);
        setupOutputCSC(v, policy);
        setupRouting(v, policy);
        card.SetMixerFGInputControl(0, KVX3MIXERINPUTCONTROL_SHAPED);
    }
    if (h.setPlayout)
        h.setPlayout(true);
    if (h.setPreview)
        h.setPreview(true);
}

bool carriesNeededDesign(TavoVideoSetupView& v)
{
    const KVX3DeviceID needed = v.hooks.neededDesign ? v.hooks.neededDesign() : kLutDesignId;
    return TavoFirmware::tavoDeviceID(readDesign(v.card)) == needed;
}

bool checkFirmware(TavoVideoSetupView& v, const TavoVideoPolicy& policy)
{
    const TavoVideoHooks& h = v.hooks;
    const KVX3DeviceID needed = h.neededDesign ? h.neededDesign() : kLutDesignId;
    if (policy.logNeededDesign)
        qDebug().noquote() << hexId(needed);
    if (TavoFirmware::tavoDeviceID(readDesign(v.card)) == needed)
        return true;
    if (gReload.depth > 0) {
        // The design was just loaded and the card still shows another one: the outer
        // bring-back tries again.
        gReload.refused = true;
        if (h.stop)
            h.stop();
        return false;
    }
    qDebug().noquote() << "update firmware";
    if (policy.reloadMessage)
        qInfo().noquote() << policy.reloadMessage;
    if (h.stopProcessingThreads)
        h.stopProcessingThreads();
    if (h.stop)
        h.stop();
    if (v.card.IsOpen()) {
        v.card.SetEveryFrameServices(v.savedTaskMode);
        v.card.Close();
    }
    return bringCardBack(v, needed);
}

namespace {

// The personality's design did not come up: it stays stopped, the switch stays shown and the
// card is tried again after a growing pause. The fault is logged when it starts and when it
// ends, not at every try.
void retryDesignLater(TavoVideoSetupView& v, KVX3DeviceID needed, bool loaded, const char* failure)
{
    const TavoVideoHooks& h = v.hooks;
    if (v.card.IsOpen())
        v.card.Close();
    if (gRecovery.tries() == 0) {
        if (loaded)
            qCritical() << "device(" << v.deviceIndex << ")" << failure;
        else
            qCritical().noquote() << failure;
        qInfo().noquote() << "card tried again until it answers";
    }
    // While the design is missing the mode is followed and the switch stays shown.
    if (!loaded && !gLoadFailed) {
        gLoadFailed = true;
        if (h.designLoadFailed)
            h.designLoadFailed();
    }
    const int delay = gRecovery.failed();
    if (h.retryCardLater)
        h.retryCardLater(needed, delay);
}

// No further try: lumod quits inside the load, or the configuration wants another
// personality by now, whose switch follows.
bool designLeftBehind(TavoVideoSetupView& v)
{
    if (!v.firmware->quitDuringLoad() && v.firmware->designStillWanted())
        return false;
    endDesignTries(v.firmware);
    return true;
}

} // namespace

void endDesignTries(TavoFirmware* firmware)
{
    const bool armed = gRecovery.tries() > 0 || gLoadFailed;
    gRecovery.reset();
    gLoadFailed = false;
    // A lumod that quits inside a load leaves it to the next one, which tries on.
    if (armed && firmware && !firmware->quitDuringLoad())
        firmware->endFailedTries();
}

bool bringCardBack(TavoVideoSetupView& v, KVX3DeviceID needed)
{
    const TavoVideoHooks& h = v.hooks;
    // Without a loader no design can ever be loaded: the personality stays stopped until the
    // mode changes.
    if (!v.firmware) {
        qCritical().noquote() << "bitfile load failed";
        gRecovery.reset();
        gLoadFailed = false;
        if (h.designLoadFailed)
            h.designLoadFailed();
        return false;
    }
    // Each try is for the mode configured when it starts.
    if (designLeftBehind(v))
        return false;
    // A load that failed, and a board that does not answer after it, are tried again with a
    // growing pause until the personality is up: a flash may answer again. The loader waits
    // for every load to its end and reads the card's design after it, so each try loads only
    // what the card does not carry.
    const char* failure = nullptr;
    const bool loaded = v.firmware->loadBitfile(needed, false);
    if (designLeftBehind(v))
        return false;
    if (!loaded)
        failure = "bitfile load failed";
    else if (!CKVX3DeviceScanner::GetDeviceAtIndex(v.deviceIndex, v.card))
        failure = "open failed";
    else if (!v.card.IsDeviceReady(false))
        failure = "not ready";
    if (failure) {
        retryDesignLater(v, needed, loaded, failure);
        return false;
    }
    if (gRecovery.tries() > 0)
        qInfo() << "card back after" << gRecovery.tries() << "tries";
    qInfo() << "device(" << v.deviceIndex << ") open";
    v.card.GetEveryFrameServices(v.savedTaskMode);
    v.card.SetEveryFrameServices(KVX3_DISABLE_TASKS);
    v.card.ClearRouting();
    if (h.startProcessingThreads)
        h.startProcessingThreads();
    const bool outer = gReload.depth == 0;
    if (outer)
        gReload.refused = false;
    ++gReload.depth;
    if (h.start)
        h.start();
    --gReload.depth;
    if (outer && gReload.refused) {
        // The card showed another design to the set-up than to the loader (it changed right
        // after the load): stopped again and tried again, as a failed load.
        gReload.refused = false;
        if (h.stopProcessingThreads)
            h.stopProcessingThreads();
        if (v.card.IsOpen()) {
            v.card.SetEveryFrameServices(v.savedTaskMode);
            v.card.Close();
        }
        retryDesignLater(v, needed, false, "bitfile load failed");
        return false;
    }
    gRecovery.reset();
    const bool recovered = gLoadFailed;
    gLoadFailed = false;
    if (recovered && h.designLoaded)
        h.designLoaded();
    return true;
}

void readSdiInputState(TavoVideoSetupView& v)
{
    if (!v.card.IsOpen())
        return;
    const lumodmonitors::SdiReading r = lumodmonitors::readSdiInput(v.card, v.inputChannel);
    v.sdiInputState = lumodmonitors::sdiState(r.format, r.vpid, r.levelB);
}

void setSdiInputState(TavoVideoSetupView& v, const TavoVideoPolicy& policy, const OAISDI& state)
{
    if (state.asJson() == v.sdiInputState.asJson())
        return;
    qDebug().noquote() << "SDI input state changed";
    v.sdiInputState = state;
    if (!v.running)
        return;
    if (v.hooks.setupDevice)
        v.hooks.setupDevice();
    else
        setupDevice(v, policy);
}

namespace {

// A configuration slot's work once the copy is kept: nothing while stopped.
void reapply(TavoVideoSetupView& v, const TavoVideoPolicy& policy, bool transform, bool inputConverter)
{
    if (!v.running)
        return;
    if (transform && v.hooks.transform)
        v.hooks.transform();
    if (inputConverter)
        setupInputCSC(v, policy);
    setupOutputCSC(v, policy);
    setupRouting(v, policy);
}

} // namespace

void setSdiInputConfig(TavoVideoSetupView& v, const TavoVideoPolicy& policy, const OAISDI& config)
{
    v.sdiInputConfig = config;
    reapply(v, policy, false, true);
}

void setOutputConfig(TavoVideoSetupView& v, const TavoVideoPolicy& policy, const OAIOutputConfig& config)
{
    v.outputConfig = config;
    reapply(v, policy, false, policy.inputConverterOnOutputConfig);
}

void setRouting(TavoVideoSetupView& v, const TavoVideoPolicy& policy, const OAIRouting& routing)
{
    v.routing = routing;
    reapply(v, policy, true, true);
}

} // namespace videosetup
