// Register decoders: what depends on the model. Models are picked from the table of models by
// their capability answers; a branch that no model of the table has is shown through the
// engine with an answer set that has the feature (the decoder reads the same table either
// way). Then the line counts the register descriptions give, and the sound behaviours chosen
// where a description would show a wrong text.
#include "registerdecoders_fixture.h"

#include "kvx3watchdogkicks.h"

#include <gtest/gtest.h>

namespace decodertest {

using kvx3decode::Answers;

size_t LineCount(const std::string& text)
{
    return LinesOf(text).size();
}

TEST(RegisterDecoderModels, ChannelControlFrameSizeOverride)
{
    const KVX3DeviceID sizing = ModelWhere(KVX3DeviceSoftwareCanChangeFrameBufferSize);
    ASSERT_NE(sizing, DEVICE_ID_NOTFOUND);
    const std::vector<std::string> lines = LinesOf(Show(1, 0x20000000, sizing));
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[9], "Frame Size Override: Enabled");
    EXPECT_EQ(LineCount(Show(1, 0x20000000, DEVICE_ID_NOTFOUND)), 11u);
    for (uint32_t reg : {5u, 257u, 260u, 384u, 388u, 392u, 396u})
        EXPECT_EQ(LineCount(Show(reg, 0x20000000, sizing)), 11u) << reg;
}

TEST(RegisterDecoderModels, BidirectionalSDI)
{
    const KVX3DeviceID model = ModelWhere(KVX3DeviceHasBiDirectionalSDI);
    ASSERT_NE(model, DEVICE_ID_NOTFOUND);
    const uint32_t connectors =
        std::max(KVX3DeviceGetNumVideoInputs(model), KVX3DeviceGetNumVideoOutputs(model));
    const std::vector<std::string> lines = LinesOf(Show(256, 0x20000000 | 0x01000000, model));
    ASSERT_EQ(lines.size(), connectors);
    EXPECT_EQ(lines[0], "SDI 1: Input/Receive");
    EXPECT_EQ(lines[1], "SDI 2: Output/Transmit");

    // Eight connectors: SDI 5 is bit 24; ten: SDI 9 and 10 have no flag.
    const kvx3decode::Table& table = kKVX3DecoderTable_DecodeSDITransmitCtrl;
    const Answers ten = AnswersWith({{Cap::HasBiDirectionalSDI, 1}, {Cap::SDIConnectors, 10}});
    const std::vector<std::string> all = LinesOf(Render(table, 256, 0xFFFFFFFF, ten));
    ASSERT_EQ(all.size(), 10u);
    EXPECT_EQ(all[4], "SDI 5: Output/Transmit");
    EXPECT_EQ(all[7], "SDI 8: Output/Transmit");
    EXPECT_EQ(all[8], "SDI 9: Input/Receive");
    EXPECT_EQ(all[9], "SDI 10: Input/Receive");
    EXPECT_EQ(Render(table, 256, 0, AnswersWith({{Cap::HasBiDirectionalSDI, 1}})),
              "(No SDI inputs or outputs)");
}

TEST(RegisterDecoderModels, ConverterLines)
{
    const kvx3decode::Table& table = kKVX3DecoderTable_DecodeConversionCtrl;
    EXPECT_EQ(Show(131, 0x70800000, DEVICE_ID_NOTFOUND),
              "Bitfile ID: 0x01\nMemory Test: Start: Y\nMemory Test: Done: Y\n"
              "Memory Test: Passed: Y");
    // No model of the table has a converter.
    const std::string text = Render(table, 131, 0x80028041, AnswersWith({{Cap::UFCVersion, 2}}));
    const std::vector<std::string> lines = LinesOf(text);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], "Input Video Standard: 720p");
    EXPECT_EQ(lines[7], "DownCvt 2-3 Pulldown: Enabled");
    EXPECT_EQ(lines[8], "Vert Filter Preload: Enabled");
    EXPECT_EQ(lines[9], "Output Vid Std PsF (Deint Mode): Enabled");
    EXPECT_EQ(lines[10], "Up Conv Line21 Pass|Blank Mode: 1");
    EXPECT_EQ(lines[11], "UFC Clock: Enabled");
}

TEST(RegisterDecoderModels, BypassRelays)
{
    // No model of the table has relays.
    const Answers relays = AnswersWith({{Cap::HasSDIRelays, 1}});
    EXPECT_EQ(Render(kKVX3DecoderTable_DecodeRelayCtrlStat, 310, 0x1011, relays),
              "SDI1-SDI2 Relay Control: Thru Device\nSDI3-SDI4 Relay Control: Device Bypassed\n"
              "SDI1-SDI2 Relay Watchdog: Enabled\nSDI3-SDI4 Relay Watchdog: Disabled\n"
              "SDI1-SDI2 Relay Position: Device Bypassed\nSDI3-SDI4 Relay Position: Device Bypassed\n"
              "Watchdog Timer Status: Thru Device");
    EXPECT_EQ(Render(kKVX3DecoderTable_DecodeWatchdogTimeout, 311, 10000000, relays),
              "Watchdog Timeout [8-ns ticks]: 0x00989680 (10000000)\n"
              "Watchdog Timeout [usec]: 80000\nWatchdog Timeout [msec]: 80");
    EXPECT_EQ(Render(kKVX3DecoderTable_DecodeWatchdogTimeout, 311, 1, relays),
              "Watchdog Timeout [8-ns ticks]: 0x00000001 (1)\n"
              "Watchdog Timeout [usec]: 0.008\nWatchdog Timeout [msec]: 8e-06");

    // Each kick register expects the pattern the card writes to it.
    const kvx3decode::Table& kick = kKVX3DecoderTable_DecodeWatchdogKick;
    char expected[64];
    std::snprintf(expected, sizeof expected, "0x%08X (Normal)", kKVX3WatchdogKick1);
    EXPECT_EQ(Render(kick, 312, kKVX3WatchdogKick1, relays), expected);
    std::snprintf(expected, sizeof expected, "0x%08X (Normal)", kKVX3WatchdogKick2);
    EXPECT_EQ(Render(kick, 313, kKVX3WatchdogKick2, relays), expected);
    std::snprintf(expected, sizeof expected, "0x%08X (Not expected, should be 0x%08X)",
                  kKVX3WatchdogKick1, kKVX3WatchdogKick2);
    EXPECT_EQ(Render(kick, 313, kKVX3WatchdogKick1, relays), expected);
    EXPECT_EQ(Render(kick, 312, kKVX3WatchdogKick1, AnswersWith({})),
              "(SDI bypass relays not supported)");
}

TEST(RegisterDecoderModels, BoardNames)
{
    // A model whose retail name differs from its plain name gets a third line.
    for (KVX3DeviceID id : Models()) {
        const std::string plain = KVX3DeviceIDToString(id, false);
        const std::string retail = KVX3DeviceIDToString(id, true);
        const std::vector<std::string> lines = LinesOf(Show(50, uint32_t(id)));
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], std::string("KVX3DeviceID: ") + KVX3DeviceIDString(id));
        EXPECT_EQ(lines[1], "Device Name: '" + plain + "'");
        if (plain == retail) {
            EXPECT_EQ(lines.size(), 2u) << plain;
        } else {
            ASSERT_EQ(lines.size(), 3u) << plain;
            EXPECT_EQ(lines[2], "Retail Device Name: '" + retail + "'");
        }
    }
    EXPECT_EQ(Show(10640, 0x12345678),
              "KVX3DeviceID: \nDevice Name: '" + KVX3DeviceIDToString(KVX3DeviceID(0x12345678)) +
                  "'\nRetail Device Name: '" +
                  KVX3DeviceIDToString(KVX3DeviceID(0x12345678), true) + "'");
}

TEST(RegisterDecoderModels, StatusLines)
{
    const std::string few = Show(21, 0, DEVICE_ID_NOTFOUND);
    EXPECT_EQ(LineCount(few), 19u);
    // No model of the table has more than two outputs, a serial port or an LTC input.
    const Answers many = AnswersWith(
        {{Cap::NumVideoOutputs, 4}, {Cap::NumSerialPorts, 2}, {Cap::NumLTCInputs, 1}});
    const std::vector<std::string> lines =
        LinesOf(Render(kKVX3DecoderTable_DecodeStatusReg, 21, 0x04020000, many));
    ASSERT_EQ(lines.size(), 30u);
    EXPECT_EQ(lines[12], "Output 3 Vertical Blank: Inactive");
    EXPECT_EQ(lines[25], "Uart 2 Tx Interrupt: Active");
    EXPECT_EQ(lines[26], "LTC In 1 Present: Y");
    EXPECT_EQ(lines[29], "Audio 50Hz Interrupt: Inactive");
    const Answers oneSerial = AnswersWith({{Cap::NumSerialPorts, 1}});
    EXPECT_EQ(LineCount(Render(kKVX3DecoderTable_DecodeStatusReg, 21, 0, oneSerial)), 22u);
    EXPECT_EQ(LineCount(Show(265, 0)), 32u);
    EXPECT_EQ(LineCount(Show(265, 0xFFFFFFFF)), 32u);
    EXPECT_EQ(LinesOf(Show(265, 1u << 25))[17], "Input 8 Vertical Interrupt: Active");
    EXPECT_EQ(LinesOf(Show(265, 1u << 22))[29], "Output 8 Vertical Interrupt: Active");
    EXPECT_EQ(LinesOf(Show(265, 1u << 9))[19], "Output 5 Field ID: 1");
}

TEST(RegisterDecoderModels, SDIInputLinkStatus)
{
    const kvx3decode::Table& table = kKVX3DecoderTable_DecodeSDIInputStatusReg;
    const Answers plain = AnswersWith({{Cap::NumVideoInputs, 2}});
    const std::vector<std::string> lines = LinesOf(Render(table, 232, 0x0101, plain));
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "SDI In 1 Link Speed: 3G");
    EXPECT_EQ(lines[4], "SDI In 1 3Gb-to-3Ga Conversion: n/a");
    EXPECT_EQ(lines[5], "SDI In 2 Link Speed: 3G");
    EXPECT_EQ(LinesOf(Render(table, 232, 0xC0, plain))[0], "SDI In 1 Link Speed:");

    // The models of the table have 12G and level conversion, no 425 muxes.
    const KVX3DeviceID model = ModelWhere(KVX3DeviceCanDo12GSDI);
    ASSERT_NE(model, DEVICE_ID_NOTFOUND);
    ASSERT_TRUE(KVX3DeviceCanDo3GLevelConversion(model));
    const std::vector<std::string> modelLines = LinesOf(Show(232, 0x0000C0C4, model));
    EXPECT_EQ(modelLines[0], "SDI In 1 Link Speed: 6G 12G");
    EXPECT_EQ(modelLines[4], "SDI In 1 3Gb-to-3Ga Conversion: Enabled");
    EXPECT_EQ(modelLines[5], "SDI In 2 Link Speed: 6G 12G");
    EXPECT_EQ(LinesOf(Show(232, 0, model))[0], "SDI In 1 Link Speed: 1.5G");

    const Answers mux = AnswersWith({{Cap::NumVideoInputs, 8}, {Cap::CanDo425Mux, 1}});
    const std::vector<std::string> muxLines = LinesOf(Render(table, 232, 0x000A0000, mux));
    ASSERT_EQ(muxLines.size(), 14u);
    EXPECT_EQ(muxLines[10], "TsiMux1 Sync Fail: OK");
    EXPECT_EQ(muxLines[11], "TsiMux2 Sync Fail: FAILED");
    EXPECT_EQ(muxLines[13], "TsiMux4 Sync Fail: FAILED");
    const std::vector<std::string> inputs5to8 = LinesOf(Render(table, 457, 0x01000000, mux));
    ASSERT_EQ(inputs5to8.size(), 20u);
    EXPECT_EQ(inputs5to8[0], "SDI In 5 Link Speed: 1.5G");
    EXPECT_EQ(inputs5to8[15], "SDI In 8 Link Speed: 3G");
    EXPECT_EQ(LinesOf(Render(table, 287, 0, mux))[0], "SDI In 3 Link Speed: 1.5G");
    EXPECT_EQ(Render(table, 287, 0, plain), "");
    EXPECT_EQ(Render(table, 457, 0, AnswersWith({{Cap::NumVideoInputs, 4}})), "");
    EXPECT_EQ(Render(table, 232, 0, AnswersWith({})), "");
    EXPECT_EQ(Render(table, 233, 0, mux), "");
}

TEST(RegisterDecoderModels, HDMIOutputControl)
{
    const KVX3DeviceID v4 = ModelWhere([](KVX3DeviceID id) {
        return KVX3DeviceGetHDMIVersion(id) == 4 && KVX3DeviceGetNumHDMIVideoInputs(id) == 0;
    });
    ASSERT_NE(v4, DEVICE_ID_NOTFOUND);
    const auto standardLine = [](const std::string& text) { return LinesOf(text)[0]; };
    EXPECT_EQ(LineCount(Show(125, 0, v4)), 12u);
    EXPECT_EQ(standardLine(Show(125, 8, v4)), "Video Standard: UHD");
    EXPECT_EQ(standardLine(Show(125, 2, v4)), "Video Standard: 480i (525i)");
    EXPECT_EQ(standardLine(Show(125, 5, v4)), "Video Standard: 1556i (2K)");
    EXPECT_EQ(standardLine(Show(125, 10, v4)), "Video Standard:  (UHD HFR)");
    EXPECT_EQ(standardLine(Show(125, 0, DEVICE_ID_NOTFOUND)), "Video Standard:  (1080i)");
    const kvx3decode::Table& table = kKVX3DecoderTable_DecodeHDMIOutputControl;
    const Answers v1 = AnswersWith({{Cap::HDMIVersion, 1}});
    EXPECT_EQ(standardLine(Render(table, 125, 5, v1)), "Video Standard: SXGA (2K)");
    EXPECT_EQ(standardLine(Render(table, 125, 0, v1)), "Video Standard: 1080i");
    const Answers inAndOut = AnswersWith({{Cap::HDMIVersion, 4}, {Cap::HDMIInAndOut, 1}});
    const std::vector<std::string> lines = LinesOf(Render(table, 125, 0x80000000, inAndOut));
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[12], "Audio Loopback: On");
}

TEST(RegisterDecoderModels, HDMIInputStatus)
{
    const KVX3DeviceID v4 = ModelWhere([](KVX3DeviceID id) { return KVX3DeviceGetHDMIVersion(id) >= 2; });
    ASSERT_NE(v4, DEVICE_ID_NOTFOUND);
    const auto standard = [](const std::string& text) { return LinesOf(text)[7]; };
    EXPECT_EQ(standard(Show(126, 9u << 4, v4)), "Video Standard: 4096p");
    EXPECT_EQ(standard(Show(126, 10u << 4, v4)), "Video Standard: ");
    EXPECT_EQ(standard(Show(126, 4u << 24, v4)), "Video Standard: 1080i");
    EXPECT_EQ(standard(Show(126, 4u << 24, DEVICE_ID_NOTFOUND)), "Video Standard: 1080p");
    EXPECT_EQ(standard(Show(126, 9u << 4, DEVICE_ID_NOTFOUND)), "Video Standard: 1080i");
}

TEST(RegisterDecoderModels, LUTGenerations)
{
    const kvx3decode::Table& v1Table = kKVX3DecoderTable_DecodeLUTV1ControlReg;
    const kvx3decode::Table& v2Table = kKVX3DecoderTable_DecodeLUTV2ControlReg;
    // No model of the table has version-1 LUTs.
    const Answers v1 = AnswersWith({{Cap::LUTVersion, 1}});
    const std::vector<std::string> lines68 = LinesOf(Render(v1Table, 68, 0x00060155, v1));
    ASSERT_EQ(lines68.size(), 9u);
    EXPECT_EQ(lines68[0], "LUT Saturation Value: 0x0155 (341)");
    EXPECT_EQ(lines68[2], "LUT Mode: 3-Way (3)");
    EXPECT_EQ(LineCount(Render(v1Table, 69, 0, v1)), 5u);
    EXPECT_EQ(Render(v2Table, 376, 0, v1), "(Register data relevant for V2 LUT, this device has V1LUT)");

    const KVX3DeviceID v2 = ModelWhere([](KVX3DeviceID id) { return KVX3DeviceGetLUTVersion(id) == 2; });
    ASSERT_NE(v2, DEVICE_ID_NOTFOUND);
    const std::vector<std::string> lines = LinesOf(Show(376, 0x13018001, v2));
    ASSERT_EQ(lines.size(), 26u);
    EXPECT_EQ(lines[0], "LUT1 Enabled: Y");
    EXPECT_EQ(lines[1], "LUT1 Host Access Bank Select: 0");
    EXPECT_EQ(lines[2], "LUT1 Output Bank Select: 1");
    EXPECT_EQ(lines[22], "LUT8 Host Access Bank Select: 1");
    EXPECT_EQ(lines[24], "12-Bit LUT mode: 12-bit");
    EXPECT_EQ(lines[25], "12-Bit LUT page reg: 3");
    EXPECT_EQ(LineCount(Show(69, 0, v2)), 3u);
}

TEST(RegisterDecoderModels, LineCounts)
{
    const KVX3DeviceID model = Models().front();
    struct Count
    {
        uint32_t reg;
        KVX3DeviceID device;
        size_t lines;
    };
    const std::vector<Count> counts = {
        {0, model, 10},  {267, model, 29}, {108, model, 7},  {377, model, 3},
        {24, model, 15}, {278, model, 15}, {440, model, 15}, {448, model, 15},
        {240, model, 13}, {279, model, 13}, {444, model, 13}, {452, model, 13},
        {20, model, 23}, {266, model, 20}, {22, model, 13},  {288, model, 6},
        {95, model, 7},  {233, model, 10}, {25, model, 7},   {190, model, 8},
        {496, model, 4}, {2309, model, 8}, {4096, model, 9}, {4609, model, 11},
        {126, model, 10}, {127, model, 21}, {10641, model, 8}, {129, model, 11},
        {48, model, 13}, {49, model, 10},  {10000, model, 6}, {9, model, 9},
        {12, model, 3},  {13, model, 3},   {5120, model, 4}, {131, model, 4}};
    for (const Count& count : counts)
        EXPECT_EQ(LineCount(Show(count.reg, 0, count.device)), count.lines) << count.reg;
    EXPECT_EQ(LineCount(Show(108, 0x40, model)), 8u);
}

TEST(RegisterDecoderModels, HDMIOutputStatus)
{
    EXPECT_EQ(Show(10641, 0),
              "Enabled: N\nProtocol: \nVideo Standard: \nFrame Rate: " +
                  KVX3FrameRateToString(KVX3FrameRate(0), true) + "\nBit Depth: " +
                  KVX3HDMIBitDepthToString(KVX3HDMIBitDepth(3), true) + "\nAudio Format: " +
                  KVX3AudioFormatToString(KVX3AudioFormat(2), true) + "\nAudio Rate: " +
                  KVX3AudioRateToString(KVX3AudioRate(3), true) + "\nAudio Channels: " +
                  KVX3HDMIAudioChannelsToString(KVX3HDMIAudioChannels(2), true));
    const std::vector<std::string> rgb = LinesOf(Show(10641, 0x00001020 | 0x4000));
    ASSERT_EQ(rgb.size(), 11u);
    EXPECT_EQ(rgb[1], "Is 4:2:0: Y");
    EXPECT_EQ(rgb[2], "Color Space: RGB");
    EXPECT_EQ(rgb[3], "RGB Range: " + KVX3HDMIRangeToString(KVX3HDMIRange(0), true));
    EXPECT_EQ(rgb[4], "Protocol: HDMI");
    EXPECT_EQ(rgb[5], "Video Standard: 1080i");
    const std::vector<std::string> yuv = LinesOf(Show(10641, 0x00008024));
    ASSERT_EQ(yuv.size(), 10u);
    EXPECT_EQ(yuv[2], "Color Space: YCbCr");
    EXPECT_EQ(yuv[3], "Protocol: DVI");
    EXPECT_EQ(yuv[4], "Video Standard: 1080p");
}

// Sound behaviours where the descriptions would show a wrong text.
TEST(RegisterDecoderModels, SoundBehaviours)
{
    // One LED per character: 0x50000 lights LEDs 0 and 2 only.
    EXPECT_EQ(LinesOf(Show(0, 0x50000))[5], "LEDs *.*.");
    EXPECT_EQ(LinesOf(Show(0, 0x80000))[5], "LEDs ...*");
    // Level registers outside the 18 labelled ones read no label past the table.
    const kvx3decode::Table& levels = kKVX3DecoderTable_DecodeAudioMixerLevelsReg;
    for (uint32_t reg : {2317u, 2336u, 0u, 0xFFFFFFFFu})
        EXPECT_EQ(Render(levels, reg, 0x12345678, AnswersWith({})), "") << reg;
    // 6-bit HDMI input standard codes past the 32 names show no name.
    const KVX3DeviceID v4 = ModelWhere([](KVX3DeviceID id) { return KVX3DeviceGetHDMIVersion(id) >= 2; });
    ASSERT_NE(v4, DEVICE_ID_NOTFOUND);
    for (uint32_t code : {32u, 47u, 63u})
        EXPECT_EQ(LinesOf(Show(126, code << 4, v4))[7], "Video Standard: ") << code;
    // Busy lines read bits 0-3, not the interrupt-active bits.
    const std::vector<std::string> active = LinesOf(Show(48, 0x78000000));
    for (size_t n = 0; n < 4; ++n) {
        EXPECT_EQ(active[n], "DMA " + std::to_string(n + 1) + " Int Active?: Y");
        EXPECT_EQ(active[5 + n], "DMA " + std::to_string(n + 1) + " Busy?: N");
    }
    const std::vector<std::string> busy = LinesOf(Show(48, 0x0000000F));
    for (size_t n = 0; n < 4; ++n) {
        EXPECT_EQ(busy[n], "DMA " + std::to_string(n + 1) + " Int Active?: N");
        EXPECT_EQ(busy[5 + n], "DMA " + std::to_string(n + 1) + " Busy?: Y");
    }
}

} // namespace decodertest
