// Which websocket tables reach the BBC, NBCU and ACES pipelines.
#include "lutsetwebsocket.h"

#include <gtest/gtest.h>

using namespace lutsets;

namespace {

OpenAPI::OAIStage stage(bool enabled, bool dynamic)
{
    OpenAPI::OAIStage s;
    s.setEnabled(enabled);
    s.setDynamic(dynamic);
    return s;
}

// The length counts the tag. Replacing four bytes by a four-letter tag keeps it unchanged, and so
// does the three-byte "1DL" message, where just three bytes are there to be replaced.
QByteArray message(const char* tag, int length)
{
    QByteArray m(length, '\x01');
    m.replace(0, 4, tag);
    return m;
}

} // namespace

// A table is taken only if tag, exact length and both stage flags agree; each refused row for 1DL1
// and MTX2 breaks just one of these, so it shows that this condition is checked by itself.
TEST(LutSetWebSocket, OnlyNodeOneAndTwoOfEnabledDynamicStagesAtTheirExactLength)
{
    struct Row {
        const char* tag;
        int length;
        bool enabled;
        bool dynamic;
        // The enum counts from 0 and the tags from 1, so 1DL1 maps to Lut1D0 and MTX2 to Matrix1.
        WebSocketTable expected;
    };
    const Row rows[] = {
        {"1DL1", 24580, true, true, WebSocketTable::Lut1D0},
        {"1DL1", 24579, true, true, WebSocketTable::None},
        {"1DL1", 24581, true, true, WebSocketTable::None},
        {"1DL1", 24580, false, true, WebSocketTable::None}, // dynamic but disabled
        {"1DL1", 24580, true, false, WebSocketTable::None},
        {"MTX2", 68, true, true, WebSocketTable::Matrix1},
        {"MTX2", 67, true, true, WebSocketTable::None},
        {"MTX2", 69, true, true, WebSocketTable::None},
        {"MTX2", 68, false, true, WebSocketTable::None},
        {"MTX2", 68, true, false, WebSocketTable::None},
        {"1DL2", 24580, true, true, WebSocketTable::None},
        {"1DL3", 24580, true, true, WebSocketTable::None},
        {"1DL4", 24580, true, true, WebSocketTable::None},
        {"MTX3", 68, true, true, WebSocketTable::None},
        {"3DL1", 215626, true, true, WebSocketTable::None},
        {"LALL", 314172, true, true, WebSocketTable::None},
        {"1DL", 3, true, true, WebSocketTable::None},
    };
    for (const Row& row : rows) {
        OpenAPI::OAIPipelineStages stages;
        // All seven stages get the same flags, so a refusal of 1DL2 or 3DL1 in a live row comes
        // from the tag and not from a stage that is switched off.
        const OpenAPI::OAIStage s = stage(row.enabled, row.dynamic);
        stages.setLut1d1(s);
        stages.setM3x32(s);
        stages.setLut1d2(s);
        stages.setLut3d1(s);
        stages.setLut1d3(s);
        stages.setM3x33(s);
        stages.setLut1d4(s);
        EXPECT_EQ(lutSetWebSocketTable(message(row.tag, row.length), stages), row.expected)
            << row.tag << " " << row.length << " enabled " << row.enabled << " dynamic " << row.dynamic;
    }
}

// Each tag is judged by its own stage. The same 1DL1 message is refused while just lut1d2 is live
// and taken once lut1d1 is live too.
TEST(LutSetWebSocket, StagesAreThoseOfThePipelineNotOtherNodes)
{
    OpenAPI::OAIPipelineStages stages; // only node 3 live: no table of node 1 is taken
    stages.setLut1d2(stage(true, true));
    EXPECT_EQ(lutSetWebSocketTable(message("1DL1", 24580), stages), WebSocketTable::None);
    stages.setLut1d1(stage(true, true));
    EXPECT_EQ(lutSetWebSocketTable(message("1DL1", 24580), stages), WebSocketTable::Lut1D0);
    // The matrix stage was not set in this test, so two live 1D stages do not let a matrix
    // through.
    EXPECT_EQ(lutSetWebSocketTable(message("MTX2", 68), stages), WebSocketTable::None);
}
