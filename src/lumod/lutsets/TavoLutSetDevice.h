// What the BBC and NBCU personalities share: a LUT personality whose 3D node takes a LUT set
// from the extra-data folder, whose configuration drives nodes 1, 2 and 4 (the other nodes
// held at identity), and which takes only node 1's and node 2's websocket tables. The two
// differ by one row of LutSetPolicy. Channels are KVX3Channel values: KVX3_CHANNEL1 is 1D
// channel 0, KVX3_CHANNEL2 1D channel 1 and matrix channel 1, and so on.
#pragma once

#include "TavoLutDevice.h"
#include "lutsetfiles.h"

#include "OAIStage.h"

struct LutSetPolicy
{
    lutsets::LutSetKind kind;
    const char* setLabel;  // label of the LUT set's line in the overlay text
    bool logsTablePath;    // debug line "BBC File" with the table path
    bool reappliesRouting; // a new LUT set also sets the routing up again
};

// The three stages of a LUT-set configuration.
struct LutSetStages
{
    OpenAPI::OAIStage lut1d_1; // node 1, 1D channel 0
    OpenAPI::OAIStage m3x3_2;  // node 2, matrix channel 1
    OpenAPI::OAIStage lut3d_1; // node 4, the LUT set
};

template <class Config>
LutSetStages lutSetStagesOf(const Config& config)
{
    return {config.getLut1d1(), config.getM3x32(), config.getLut3d1()};
}

class TavoLutSetDevice : public TavoLutDevice
{
    Q_OBJECT
public:
    TavoLutSetDevice(const QMap<QString, QVariant>& settings, const LutSetPolicy& policy);
    ~TavoLutSetDevice() override;

    void setupDevice(bool force) override;
    // The LUT-set source of node 4.
    void setup3DLUT(const OpenAPI::OAIStage& stage) override;

public slots:
    void setLutFromWebSocket(QByteArray webSocketData) override;

protected:
    // Sets the nodes up for a new configuration (while running) and returns the overlay
    // text of the new one; `previous` is the configuration applied before.
    QString applyLutSetConfig(const LutSetStages& config, const LutSetStages& previous);

private:
    const LutSetPolicy& policy;
};
