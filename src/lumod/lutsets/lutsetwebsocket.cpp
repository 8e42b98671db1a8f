/*
 * Sorts a websocket message by its four-byte tag and passes its payload on as a typed table.
 * lutSetWebSocketTable decides alone, from tag, stage flags and exact length;
 * applyLutSetWebSocketTable relies on that verdict before it reads any payload byte. Neither keeps
 * state between calls.
 */
#include "lutsetwebsocket.h"

#include <cstring>
#include <memory>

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

void applyLutSetWebSocketTable(const QByteArray& message, const OpenAPI::OAIPipelineStages& stages,
                               const std::function<void(const RGBValues<short>*)>& set1DTable,
                               const std::function<void(const pipeline::TavoDynamicMatrix*)>& setMatrix)
{
    const char* payload = message.constData() + 4;
    switch (lutSetWebSocketTable(message, stages)) {
    case WebSocketTable::Lut1D0: {
        auto table = std::make_unique<Tavo1DLUTContainer>();
        // memcpy because the bytes at offset 4 have no guaranteed alignment; the accepted length
        // leaves 24580 - 4 = 24576 bytes.
        memcpy(table.get(), payload, sizeof(Tavo1DLUTContainer));
        set1DTable(table->lut);
        break;
    }
    case WebSocketTable::Matrix1: {
        pipeline::TavoDynamicMatrix matrix;
        memcpy(&matrix, payload, sizeof matrix);
        // The pointer is to a local, so the receiver has to copy what it wants to keep.
        setMatrix(&matrix);
        break;
    }
    case WebSocketTable::None:
        break;
    }
}

} // namespace lutsets
