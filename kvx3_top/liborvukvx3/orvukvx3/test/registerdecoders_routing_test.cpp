// Register decoders of the VPID registers, the route ROM and the crosspoint-select registers,
// which list what the VPID value class, the signal router and the catalogue's select map say.
#include "registerdecoders_fixture.h"

#include "kvx3signalrouter.h"
#include "kvx3vpid.h"

#include <gtest/gtest.h>

namespace decodertest {

// The VPID class's fields as "label: value" lines.
std::string VPIDText(uint32_t word)
{
    ORVULabelValueList fields;
    CKVX3VPID(word).GetInfo(fields);
    std::string text;
    for (const ORVULabelValuePair& field : fields)
        text += (text.empty() ? "" : "\n") + field.first + ": " + field.second;
    return text;
}

TEST(RegisterDecoderRouting, VPIDWords)
{
    // Inputs hold the word byte-reversed, outputs as it is.
    const std::vector<uint32_t> inputs = {188, 189, 238, 239, 306, 307, 308, 309,
                                          410, 411, 412, 413, 421, 422, 430, 431};
    const std::vector<uint32_t> outputs = {234, 235, 236, 237, 271, 272, 276, 277,
                                           338, 339, 414, 415, 423, 424, 432, 433};
    for (uint32_t word : {0x01020304u, 0x85C20001u, 0x89CA0100u, 0u, 0xFFFFFFFFu}) {
        const uint32_t reversed = (word >> 24) | ((word >> 8) & 0xFF00) |
                                  ((word << 8) & 0xFF0000) | (word << 24);
        for (uint32_t reg : inputs)
            EXPECT_EQ(Show(reg, word), VPIDText(reversed)) << reg << " " << word;
        for (uint32_t reg : outputs)
            EXPECT_EQ(Show(reg, word), VPIDText(word)) << reg << " " << word;
    }
    EXPECT_EQ(LinesOf(Show(188, 0x01020304))[0], "Raw Value: 0x04030201");
    EXPECT_EQ(LinesOf(Show(234, 0x01020304))[0], "Raw Value: 0x01020304");
    const std::vector<std::string> lines = LinesOf(Show(234, 0x85C20001));
    ASSERT_GT(lines.size(), 3u);
    EXPECT_EQ(lines[2].substr(0, 10), "Standard: ");
}

TEST(RegisterDecoderRouting, RouteROM)
{
    EXPECT_EQ(Show(3072, 0), "");
    for (uint32_t value : {0u, 1u, 0xFFFFFFFFu, 0x80000001u})
        EXPECT_EQ(Show(3600, value), "") << value;
    // Input 1, first quarter: bit 5 allows CSC 1's video output in both forms.
    EXPECT_EQ(Show(3072, 1u << 5), "Valid Xpts: 'CSC 1 Vid YUV', 'CSC 1 Vid RGB'");
    EXPECT_EQ(Show(3072, (1u << 1) | (1u << 8)), "Valid Xpts: 'SDI In 1', 'FB 1 YUV', 'FB 1 RGB'");
    // Every allowed output shows its short name, or its number when it has none.
    KVX3InputCrosspointID input;
    KVX3OutputXptIDSet outputs;
    ASSERT_TRUE(CKVX3SignalRouter::GetRouteROMInfoFromReg(3077, 0xFFFFFFFF, input, outputs));
    std::string expected = "Valid Xpts: ";
    for (KVX3OutputCrosspointID output : outputs) {
        const std::string name = KVX3OutputCrosspointIDToString(output, true);
        char number[16];
        std::snprintf(number, sizeof number, "0x%02X(%u)", unsigned(output), unsigned(output));
        expected += (expected.size() > 12 ? ", " : "") + (name.empty() ? number : "'" + name + "'");
    }
    EXPECT_EQ(Show(3077, 0xFFFFFFFF), expected);
}

TEST(RegisterDecoderRouting, CrosspointSelect)
{
    EXPECT_EQ(Show(137, 0), "");
    EXPECT_EQ(Show(137, 0x00000100), "KVX3_XptFrameSync1Input <== KVX3_XptSDIIn1");
    // A model without an HDMI input has no widget behind that output.
    const KVX3DeviceID model = ModelWhere(
        [](KVX3DeviceID id) { return KVX3DeviceGetNumHDMIVideoInputs(id) == 0; });
    ASSERT_NE(model, DEVICE_ID_NOTFOUND);
    EXPECT_EQ(Show(137, 0x17, model), "KVX3_XptFrameBuffer1Input <== KVX3_XptHDMIIn1 (unimpl)");
    EXPECT_EQ(Show(137, 0x01, model), "KVX3_XptFrameBuffer1Input <== KVX3_XptSDIIn1");
    EXPECT_EQ(Show(137, 0x17), "KVX3_XptFrameBuffer1Input <== KVX3_XptHDMIIn1");

    // A lane without an input crosspoint gives no line, whatever its byte.
    const std::vector<uint32_t> selects = {136, 137, 138, 139, 140, 141, 163, 164, 250, 251, 191, 193,
                                           263, 264, 302, 303, 301, 352, 356, 357, 400, 401, 403, 404,
                                           405, 406, 407, 408, 409, 402, 506, 507, 508, 509, 174};
    size_t empty = 0;
    for (uint32_t reg : selects) {
        size_t lines = 0;
        for (uint32_t lane = 0; lane < 4; ++lane) {
            const KVX3InputCrosspointID in = CKVX3RegisterExpert::GetInputCrosspointID(reg, lane);
            const bool routed = in >= 1 && in <= 132;
            lines += routed ? 1 : 0;
            empty += routed ? 0 : 1;
            const std::string text = Show(reg, 0x01u << (8 * lane));
            EXPECT_EQ(text.empty(), !routed) << reg << " lane " << lane;
            if (routed) {
                EXPECT_EQ(text, KVX3InputCrosspointIDToString(in, false) + " <== KVX3_XptSDIIn1");
            }
        }
        EXPECT_EQ(LinesOf(Show(reg, 0x01010101)).size(), lines) << reg;
    }
    EXPECT_GT(empty, 0u);
}

} // namespace decodertest
