/*
 * Samples the die temperature and the HDMI output on one timer and reports them through two
 * signals. start() opens the card through a retry helper and starts the timer only then; stop()
 * undoes this in reverse. In update() the temperature goes first, through the register conversion
 * and the running mean, and the HDMI state is read only after that succeeded.
 */
#include "TavoStatusMonitor.h"

#include "workercard.h"

#include "OAIStatusInfo.h"
#include "OAIStatusState.h"
#include "tavosupport.h"

#include <QDebug>
#include <QTimer>

using namespace OpenAPI;

namespace {

// Both bounds are exclusive: a mean of 90.0 is already in the middle state, and 96.0 in the
// highest.
constexpr double kUpperBoundGood = 90.0;
constexpr double kUpperBoundMaybe = 96.0;

} // namespace

TavoStatusMonitor::TavoStatusMonitor(const QMap<QString, QVariant>& settings)
    : TavoStatusMonitor(settings, std::make_unique<CKVX3Card>())
{
}

TavoStatusMonitor::TavoStatusMonitor(const QMap<QString, QVariant>& settings,
                                     std::unique_ptr<CKVX3Card> card)
    : QObject(nullptr),
      settings(settings),
      _card(std::move(card)),
      deviceIndex(settings.value("device").toUInt())
{
    // Queued connections to another thread need both argument types registered under the names the
    // signals spell.
    qRegisterMetaType<OAIStatus>("OpenAPI::OAIStatus");
    qRegisterMetaType<OAIOutputConfig>("OpenAPI::OAIOutputConfig");
}

TavoStatusMonitor::~TavoStatusMonitor() = default;

void TavoStatusMonitor::start()
{
    if (_card->IsOpen())
        _card->Close();
    // A card that does not open yet is tried again; the ticks start once it is open.
    lumodmonitors::keepOpeningCard(_cardRetry, this, "status monitor:", *_card, deviceIndex, [this] {
        // "Auto" in the three HDMI fields: the first real reading differs and is reported.
        lastOutputStatus.setHdmiColorSpace(TavoSupport::oaiEnum<OAIColorSpace>(1));
        lastOutputStatus.setHdmiBitDepth(TavoSupport::oaiEnum<OAIBitDepth>(1));
        lastOutputStatus.setHdmiConnection(TavoSupport::oaiEnum<OAIConnection>(1));
        lumodmonitors::startPollTimer(timer, this, &TavoStatusMonitor::update, kTickMs);
        qDebug() << "status monitor started";
    });
}

void TavoStatusMonitor::stop()
{
    // Cancelled first, so that no pending try opens the card again and restarts the ticks after
    // the close below.
    _cardRetry.cancel();
    if (timer)
        timer->stop();
    lumodmonitors::closeCard(*_card, deviceIndex);
    qDebug() << "status monitor stopped";
}

bool TavoStatusMonitor::getDieTemperature(double& value)
{
    value = 0.0;
    if (!_card->IsOpen())
        return false;
    uint32_t word = 0;
    if (!_card->ReadRegister(kRegSysmonVccIntDieTemp, word, 0xFFFFFFFF, 0))
        return false;
    value = lumodmonitors::dieTemperatureOfRegister(word);
    return true;
}

OAIStatus TavoStatusMonitor::temperatureStatus(double mean)
{
    OAIStatusInfo info;
    info.setUpperBoundGood(kUpperBoundGood);
    info.setUpperBoundMaybe(kUpperBoundMaybe);
    // The text is rounded but the number below is truncated: a mean of 89.6 gives "90 C" and 89,
    // while the state is chosen from the unrounded mean and stays 1.
    info.setValue(QString("%1 C").arg(mean, 0, 'f', 0));
    info.setValueInt(static_cast<double>(static_cast<long long>(mean)));
    int state = 3;
    if (mean < info.getUpperBoundGood())
        state = 1;
    else if (mean < info.getUpperBoundMaybe())
        state = 2;
    info.setState(TavoSupport::oaiEnum<OAIStatusState>(state));
    OAIStatus status;
    status.setDeviceDieTemp(info);
    return status;
}

OAIOutputConfig TavoStatusMonitor::readOutputStatus()
{
    KVX3HDMIOutputStatus record;
    record.Clear();
    // The invalid values set here are what gets converted when neither the record nor a getter
    // supplies a real one.
    KVX3Standard standard = KVX3_STANDARD_INVALID;
    KVX3FrameRate rate = KVX3_FRAMERATE_UNKNOWN;
    KVX3HDMIColorSpace colorSpace = KVX3_INVALID_HDMI_COLORSPACE;
    KVX3HDMIBitDepth bitDepth = KVX3_INVALID_HDMI_BITDEPTH;
    KVX3HDMIProtocol protocol = KVX3_INVALID_HDMI_PROTOCOL;
    bool is420 = false;
    // The record is used only when the call succeeds and marks the output enabled; otherwise each
    // value is asked for singly, and is420 stays false.
    if (_card->GetHDMIOutStatus(record) && record.mEnabled) {
        standard = KVX3Standard(record.mVideoStandard);
        rate = KVX3FrameRate(record.mVideoRate);
        colorSpace = KVX3HDMIColorSpace(record.mColorSpace);
        is420 = record.mPixel420;
        bitDepth = KVX3HDMIBitDepth(record.mVideoBitDepth);
        protocol = KVX3HDMIProtocol(record.mProtocol);
    } else {
        // What a failed getter leaves is the value's invalid start.
        _card->GetHDMIOutVideoStandard(standard);
        _card->GetHDMIOutVideoFPS(rate);
        _card->GetHDMIOutColorSpace(colorSpace);
        _card->GetHDMIOutBitDepth(bitDepth);
        _card->GetHDMIOutProtocol(protocol);
    }
    OAIOutputConfig output;
    output.setFormat(TavoSupport::convertToOAI(TavoSupport::convertToVideoFormat(standard, rate)));
    output.setHdmiColorSpace(TavoSupport::convertToOAIColorSpace(colorSpace, is420));
    output.setHdmiBitDepth(TavoSupport::convertToOAIBitDepth(bitDepth));
    output.setHdmiConnection(TavoSupport::convertToOAIConnection(protocol));
    return output;
}

void TavoStatusMonitor::update()
{
    double reading = 0.0;
    // A failed read reports nothing and leaves the readings as they were.
    if (!getDieTemperature(reading))
        return;
    _dieTemperature.add(reading);
    emit statusChanged(temperatureStatus(_dieTemperature.mean()));

    const OAIOutputConfig output = readOutputStatus();
    // Comparing the JSON forms covers the serialised fields in one test; the new state is stored
    // before the signal, so an unchanged output is not reported again.
    if (output.asJson() != lastOutputStatus.asJson()) {
        lastOutputStatus = output;
        emit outputStatusChanged(lastOutputStatus);
    }
}
