// Processing personality 4: the BBC's HLG conversion LUTs (entries 3000..3999) in node 4,
// with node 1 and node 2 from the BBC configuration.
#pragma once

#include "TavoLutSetDevice.h"

#include "OAIBbcConfig.h"
#include "OAIPipelineStages.h"

class TavoBbcDevice : public TavoLutSetDevice
{
    Q_OBJECT
public:
    explicit TavoBbcDevice(const QMap<QString, QVariant>& settings);
    ~TavoBbcDevice() override;

public slots:
    void setBbcConfig(const OpenAPI::OAIBbcConfig& config);

signals:
    // This personality's own pipeline text (the three lines of its configuration).
    void setPipelineConfig(const OpenAPI::OAISDI& pipelineConfig, QString pipelineString);
    // Declared for the feature manager's wiring; never emitted.
    void pipelineStagesChanged(const OpenAPI::OAIPipelineStages& stages);

protected:
    OpenAPI::OAIBbcConfig bbcConfig;
};
