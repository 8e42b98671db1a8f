/*
 * Turns an ACES configuration into a complete set-up of the nodes: the 3D table of an AMF library
 * entry, a decoder or identity on 1D channel 1, and identity on the rest. While the device isn't
 * running, a configuration is only kept. A new library list applies the kept configuration again,
 * so an entry can pick up its table when the list arrives later.
 */
#include "TavoAcesDevice.h"

#include "amfentry.h"
#include "lutsetfiles.h"
#include "lutsetwebsocket.h"
#include "tavosupportcard.h"

#include <QDebug>

#include <memory>

TavoAcesDevice::TavoAcesDevice(const QMap<QString, QVariant>& settings) : TavoLutDevice(settings) {}

TavoAcesDevice::~TavoAcesDevice() = default;

void TavoAcesDevice::setupDevice(bool force)
{
    TavoLutDevice::setupDevice(force);
}

void TavoAcesDevice::setAMFLibrary(QList<OpenAPI::OAILibraryEntry> list)
{
    if (!list.isSharedWith(amfLibrary))
        amfLibrary = list;
    // Runs even for a shared list, so each call sets the nodes up again while running.
    setAcesConfig(acesConfig);
}

QString TavoAcesDevice::loadAmfEntry(int entry, QString& infoPath)
{
    QString name = QStringLiteral("Not Found");
    if (entry < 1) {
        qWarning() << " Entry Not Found  " << entry;
        usePipelineConfig = false;
        initialize3DLUT();
        return name;
    }
    // No folder is named here, so infoPath stays empty and setupDecoder puts identity on channel
    // 1.
    if (amfLibrary.isEmpty() || entry > amfLibrary.size())
        return name;

    const QString folder = libraryPath("amf", entry);
    const QString binary = folder + QStringLiteral("binary");
    infoPath = folder + QStringLiteral("info");
    auto table = std::make_unique<Tavo3DLUTContainer>();
    switch (lutsets::readExactTable(binary, table.get(), lut3DSize)) {
    case lutsets::TableRead::NotOpened:
        qWarning() << " File Not Found  " << binary;
        usePipelineConfig = false;
        initialize3DLUT();
        return name;
    case lutsets::TableRead::Read:
        // The name shows only once the card holds the entry's table.
        if (set3DLUTData(table->lut)) {
            const QString amfName = lutsets::amfFileName(folder);
            if (!amfName.isEmpty())
                name = amfName;
        }
        break;
    case lutsets::TableRead::WrongSize:
        break;
    }
    usePipelineConfig = true;
    return name;
}

// Identity is the fallback when the decoder isn't wanted, the info text doesn't ask for it or its
// file can't be read. A file without a 1D table leaves channel 1 as it was.
void TavoAcesDevice::setupDecoder(bool wanted, const QString& infoPath)
{
    if (!wanted || !lutsets::infoAsksForLogC4Decoder(infoPath)) {
        initialize1DLUT(KVX3_CHANNEL1);
        return;
    }
    auto table = std::make_unique<Tavo1DLUTContainer>();
    switch (lutsets::renderDecoder(lutsets::cameraLogDecoderPath(settings.value(QStringLiteral("extraDir")).toString()),
                                   *table)) {
    case lutsets::DecoderRead::Unreadable:
        initialize1DLUT(KVX3_CHANNEL1);
        break;
    case lutsets::DecoderRead::Rendered:
        set1DLUTData(KVX3_CHANNEL1, table->lut);
        break;
    case lutsets::DecoderRead::No1DTable:
        break;
    }
}

void TavoAcesDevice::setAcesConfig(const OpenAPI::OAIAcesConfig& config)
{
    if (!running) {
        acesConfig = config;
        return;
    }
    // Set first because loadAmfEntry only clears it on failure, for an entry below 1 or a table
    // file that doesn't open.
    usePipelineConfig = true;
    QString amfName = QStringLiteral("Not Found");
    QString infoPath;
    if (!config.isEnabled()) {
        initialize3DLUT();
        amfName = QStringLiteral("Not Enabled");
    } else {
        amfName = loadAmfEntry(config.getAmfLibraryEntry(), infoPath);
    }
    // Has to follow loadAmfEntry, which settles both the flag and infoPath. With the configuration
    // disabled the path is empty, so channel 1 gets identity.
    setupDecoder(usePipelineConfig && config.isEnableArriWvoLogC4Decoder(), infoPath);
    initializeCSC(KVX3_CHANNEL2);
    initialize1DLUT(KVX3_CHANNEL2);
    initialize1DLUT(KVX3_CHANNEL3);
    initializeCSC(KVX3_CHANNEL3);
    initialize1DLUT(KVX3_CHANNEL4);
    setupInputCSC();
    setupOutputCSC();
    acesConfig = config;
    emit setPipelineConfig(pipelineOutputConfig, TavoSupport::overlayLine(QStringLiteral("AMF File:"), amfName));
}

void TavoAcesDevice::setLutFromWebSocket(QByteArray webSocketData)
{
    // Handlers exist only for "1DL1" and "MTX2", so no other table can be changed live.
    lutsets::applyLutSetWebSocketTable(
        webSocketData, stages, [this](const RGBValues<short>* table) { setLive1DLUT(KVX3_CHANNEL1, table, "1DL1"); },
        [this](const TavoDynamicMatrix* matrix) {
            setLiveMatrix(KVX3_CHANNEL2, pipeline::containerFromDynamicMatrix(*matrix), "MTX2");
        });
}
