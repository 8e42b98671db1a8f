/*
 * Drives nodes 1, 2 and 4 from a LUT-set configuration and holds the other nodes at identity.
 * applyLutSetConfig sets up just the stages that differ from the previous configuration; for node
 * 4 it calls setup3DLUT, which reads the set from disk, loads the card and settles
 * usePipelineConfig and the pipeline descriptions. The converters are set up after that, and the
 * policy supplies what differs between personalities.
 */
#include "TavoLutSetDevice.h"

#include "lutsetwebsocket.h"
#include "tavosupportcard.h"

#include <QDebug>

#include <memory>

namespace {

// Compares the JSON text, so a difference in any serialized field counts as a change.
bool lutSetStageChanged(const OpenAPI::OAIStage& a, const OpenAPI::OAIStage& b)
{
    return a.asJson() != b.asJson();
}

} // namespace

// The policy is held by reference and must outlive the device; both personalities pass a constant
// at namespace scope.
TavoLutSetDevice::TavoLutSetDevice(const QMap<QString, QVariant>& settings, const LutSetPolicy& policy)
    : TavoLutDevice(settings), policy(policy)
{
}

TavoLutSetDevice::~TavoLutSetDevice() = default;

void TavoLutSetDevice::setupDevice(bool force)
{
    TavoLutDevice::setupDevice(force);
}

QString TavoLutSetDevice::applyLutSetConfig(const LutSetStages& config, const LutSetStages& previous)
{
    // When not running, the nodes stay untouched, but the overlay text is still built from the new
    // configuration.
    if (running) {
        if (lutSetStageChanged(config.lut1d_1, previous.lut1d_1))
            setup1DLUT(KVX3_CHANNEL1, config.lut1d_1);
        if (lutSetStageChanged(config.m3x3_2, previous.m3x3_2))
            setup3x3MatrixData(KVX3_CHANNEL2, config.m3x3_2);
        initialize1DLUT(KVX3_CHANNEL2);
        if (lutSetStageChanged(config.lut3d_1, previous.lut3d_1)) {
            setup3DLUT(config.lut3d_1);
            setupInputCSC();
            setupOutputCSC();
            if (policy.reappliesRouting)
                setupRouting();
        }
        initialize1DLUT(KVX3_CHANNEL3);
        initializeCSC(KVX3_CHANNEL3);
        initialize1DLUT(KVX3_CHANNEL4);
    }
    return TavoSupport::overlayLine(QStringLiteral("RGB CC:"), QString::fromStdString(stageEnableString(config.lut1d_1)))
           + TavoSupport::overlayLine(QStringLiteral("ProcAmp:"), QString::fromStdString(stageEnableString(config.m3x3_2)))
           + TavoSupport::overlayLine(QString::fromLatin1(policy.setLabel),
                                      QString::fromStdString(stage3DLUTString(config.lut3d_1)));
}

void TavoLutSetDevice::setup3DLUT(const OpenAPI::OAIStage& stage)
{
    // Cleared first, so that every early return leaves it false; it turns true only once the card
    // has taken the table.
    usePipelineConfig = false;
    if (!stage.isEnabled()) {
        initialize3DLUT();
        initializeConfigs();
        // A disabled stage describes input and output alike, both from the SDI input status.
        pipelineInputConfig = sdiInputStatus;
        pipelineOutputConfig = sdiInputStatus;
        return;
    }
    const int entry = stage.getLibraryEntry();
    qDebug() << "Library Entry" << entry << lut3DLibrary.size();
    if (entry < 1) {
        initialize3DLUT();
        initializeConfigs();
        return;
    }
    // An entry outside the policy's range leaves the loaded 3D table in place: with the BBC range
    // of 3000 to 3999, entry 2500 ends here.
    if (!lutsets::inLutSetRange(policy.kind, entry))
        return;

    auto table = std::make_unique<Tavo3DLUTContainer>();
    const lutsets::LutSet set =
        lutsets::readLutSet(settings.value(QStringLiteral("extraDir")).toString(), entry, *table);
    if (set.outcome == lutsets::LutSet::NoFolder) {
        qWarning() << " Directory Not Found  " << set.folder;
        return;
    }
    if (policy.logsTablePath)
        qDebug() << "BBC File" << set.tablePath;
    if (set.outcome == lutsets::LutSet::CannotOpen) {
        qWarning() << " Couldn't Open " << set.tablePath;
        return;
    }
    if (set.outcome == lutsets::LutSet::WrongSize)
        return;

    // A table the card refused is not the pipeline: the converters keep following the SDI
    // settings, as for a set that could not be read.
    if (!set3DLUTData(table->lut))
        return;
    usePipelineConfig = true;
    // The table stays in use without an I/O description; the pipeline configurations then keep
    // their present values.
    if (!set.hasIoSetup) {
        qWarning() << " Couldn't Open " << set.ioSetupPath;
        return;
    }
    qDebug() << "Opening " << set.ioSetupPath;
    if (!set.ioSetupError.isEmpty())
        qWarning() << set.ioSetupPath << "is not a JSON object:" << set.ioSetupError;
    lutsets::applyIoSetup(set.ioSetup, pipelineInputConfig, pipelineOutputConfig);
}

void TavoLutSetDevice::setLutFromWebSocket(QByteArray webSocketData)
{
    lutsets::applyLutSetWebSocketTable(
        webSocketData, stages, [this](const RGBValues<short>* table) { setLive1DLUT(KVX3_CHANNEL1, table, "1DL1"); },
        [this](const TavoDynamicMatrix* matrix) {
            setLiveMatrix(KVX3_CHANNEL2, pipeline::containerFromDynamicMatrix(*matrix), "MTX2");
        });
}
