// The websocket tables the BBC, NBCU and ACES personalities take: only node 1's 1D table
// ("1DL1") and node 2's matrix ("MTX2"), each for a stage of the pipeline stages that is
// enabled and dynamic, at the tag's exact length.
#pragma once

#include "OAIPipelineStages.h"
#include "lut_containers.h"
#include "pipeline_tables.h"

#include <QByteArray>

#include <functional>

namespace lutsets {

constexpr int kLut1DMessageBytes = 24580; // "1DL1" + 4096 x 3 x 2
constexpr int kMatrixMessageBytes = 68;   // "MTX2" + 16 floats

enum class WebSocketTable {
    None,    // ignored
    Lut1D0,  // the payload is 1D channel 0's table
    Matrix1, // the payload is matrix channel 1's 16 floats
};
WebSocketTable lutSetWebSocketTable(const QByteArray& message, const OpenAPI::OAIPipelineStages& stages);

// Hands the payload of a message that lutSetWebSocketTable accepts to the matching operation
// (an aligned copy of the bytes after the tag); other messages are dropped.
void applyLutSetWebSocketTable(const QByteArray& message, const OpenAPI::OAIPipelineStages& stages,
                               const std::function<void(const RGBValues<short>*)>& set1DTable,
                               const std::function<void(const pipeline::TavoDynamicMatrix*)>& setMatrix);

} // namespace lutsets
