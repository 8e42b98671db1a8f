#include "lutsetwebsocket.h"

namespace lutsets {

namespace {

bool takesLiveTables(const OpenAPI::OAIStage& stage)
{
    return stage.isEnabled() && stage.isDynamic();
}

} // namespace

WebSocketTable lutSetWebSocketTable(const QByteArray& message, const OpenAPI::OAIPipelineStages& stages)
{
    if (message.startsWith("1DL1"))
        return takesLiveTables(stages.getLut1d1()) && message.size() == kLut1DMessageBytes
                   ? WebSocketTable::Lut1D0
                   : WebSocketTable::None;
    if (message.startsWith("MTX2"))
        return takesLiveTables(stages.getM3x32()) && message.size() == kMatrixMessageBytes
                   ? WebSocketTable::Matrix1
                   : WebSocketTable::None;
    return WebSocketTable::None;
}

} // namespace lutsets
