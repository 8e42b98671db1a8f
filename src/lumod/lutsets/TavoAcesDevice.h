// Processing personality 6: an ACES viewing pipeline whose 3D LUT is the table of an entry of
// the AMF library, with the camera-log decoder on node 1 when the entry's input asks for it
// and every other node at identity.
#pragma once

#include "TavoLutDevice.h"

#include "OAIAcesConfig.h"
#include "OAILibraryEntry.h"
#include "OAIPipelineStages.h"

#include <QList>

class TavoAcesDevice : public TavoLutDevice
{
    Q_OBJECT
public:
    explicit TavoAcesDevice(const QMap<QString, QVariant>& settings);
    ~TavoAcesDevice() override;

    void setupDevice(bool force) override;

public slots:
    void setAcesConfig(const OpenAPI::OAIAcesConfig& config);
    void setAMFLibrary(QList<OpenAPI::OAILibraryEntry> amfLibrary);
    void setLutFromWebSocket(QByteArray webSocketData) override;

signals:
    // The overlay's "AMF File:" line.
    void setPipelineConfig(const OpenAPI::OAISDI& pipelineConfig, QString pipelineString);
    // Declared for the feature manager's wiring; never emitted.
    void pipelineStagesChanged(const OpenAPI::OAIPipelineStages& stages);

protected:
    QList<OpenAPI::OAILibraryEntry> amfLibrary;
    OpenAPI::OAIAcesConfig acesConfig;

private:
    // Loads the entry's table; returns the AMF name for the overlay and the "info" path (empty
    // when the entry names no folder).
    QString loadAmfEntry(int entry, QString& infoPath);
    void setupDecoder(bool wanted, const QString& infoPath);
};
