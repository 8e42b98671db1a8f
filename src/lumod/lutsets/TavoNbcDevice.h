// Processing personality 5: the NBCU HDR/SDR conversion LUTs (entries 2000..2999) in node 4,
// with node 1 and node 2 from the NBCU configuration.
#pragma once

#include "TavoLutSetDevice.h"

#include "OAINbcConfig.h"
#include "OAIPipelineStages.h"

class TavoNbcDevice : public TavoLutSetDevice
{
    Q_OBJECT
public:
    explicit TavoNbcDevice(const QMap<QString, QVariant>& settings);
    ~TavoNbcDevice() override;

public slots:
    void setNbcConfig(const OpenAPI::OAINbcConfig& config);

signals:
    // This personality's own pipeline text (the three lines of its configuration).
    void setPipelineConfig(const OpenAPI::OAISDI& pipelineConfig, QString pipelineString);
    // Declared for the feature manager's wiring; never emitted.
    void pipelineStagesChanged(const OpenAPI::OAIPipelineStages& stages);

protected:
    OpenAPI::OAINbcConfig nbcConfig;
};
