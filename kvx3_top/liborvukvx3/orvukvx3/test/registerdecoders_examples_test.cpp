// Register decoders: the worked examples and edge cases of the register descriptions, whole
// texts or single lines, through the catalogue's display value; model branches with models of
// the table of models and, where no model has a feature, through the engine with that answer.
#include "registerdecoders_fixture.h"

#include "kvx3watchdogkicks.h"

#include <gtest/gtest.h>

namespace decodertest {

// Stands for an unknown device. Texts that branch on a feature take their negative side with it:
// registers 310 to 312 must show the bypass relay note and nothing of the value, even when 312
// holds the watchdog kick constant.
const KVX3DeviceID kUnknown = DEVICE_ID_NOTFOUND;

// Supplies a real device for the texts that need one. It is the first entry of the table of
// models, which must not be empty, and the expected texts have to hold for that entry: the row for
// register 68 says the device has a V2 LUT, so putting a model with another LUT version first
// would fail it.
KVX3DeviceID AnyModel()
{
    return Models().front();
}

// The rows below fill the members by position, so a new member belongs at the end; put anywhere
// else it would shift the values of every row.
struct Example
{
    // Picks the decoder and, in families of like registers, also an index in the text. A LUT entry
    // number is twice the distance from the table's first register: 1030 lies 6 above 1024, so it
    // shows Green[012] and Green[013].
    uint32_t reg;
    // Several fields are usually packed into one value. In the LUT rows each half holds a 10-bit
    // entry in its upper bits: 0x0C000140 gives 0x0140 >> 6 = 5 for the even entry and 0x0C00 >> 6
    // = 48 for the odd one.
    uint32_t value;
    // Has to fit the branch the text describes: register 68 reports a V2 LUT with a model,
    // register 376 a V0LUT on the unknown device.
    bool onModel; // else on an unknown device
    // Compared character by character, with no newline after the last line. Spacing counts too,
    // such as the two blanks before the Fahrenheit value of register 119.
    std::string text;
};

TEST(RegisterDecoders, WholeTexts)
{
    // Some rows sit on both sides of an edge. Register 88 shows 0x20230615 as 06/15/2023 but falls
    // back to raw hex for month 13 and for the year 2015; register 89 does so for hour 24 with
    // minute 60. Register 2308 uses five bits from bit 8 up as a power of two: 0x1F gives
    // 2147483648, 0x20 wraps to 1 and 0x28 to 256. Register 10185 shows a byte such as 0x0A as a
    // question mark; the literal for value 0 is split because two question marks followed by a
    // quote form a trigraph.
    const std::vector<Example> examples = {
        // Channel control, bits 0, 20 and 24, register 5.
        {5, 0x01100001, true,
         "Mode: Capture\nFormat: KVX3_FBF_10BIT_YCBCR\nChannel: Enabled\nViper Squeeze: Normal\n"
         "Flip Vertical: Normal\nDRT Display: Off\nFrame Buffer Mode: Frame\n"
         "Dither: No dithering\nFrame Size: 4 MB\nRGB Range: Black = 0x40\n"
         "VANC Data Shift: Normal 8 bit conversion"},
        {165, 0x5, false,
         "Input Video 2:1 Decimate: Enabled\nHDMI Rx Direct: Disabled\n3:2 Pulldown Mode: Enabled"},
        {119, (672u << 6) | (341u << 22), false,
         "Die Temperature: 57.58 Celcius  (135.65 Fahrenheit)\nCore Voltage:  1.00 Volts DC"},
        {119, 0, false,
         "Die Temperature: -273.15 Celcius  (-459.67 Fahrenheit)\nCore Voltage:  0.00 Volts DC"},
        {256, 0xFFFFFFFF, false, "(Bi-directional SDI not supported)"},
        {310, 0xFFFFFFFF, false, "(SDI bypass relays not supported)"},
        {311, 10000000, false, "(SDI bypass relays not supported)"},
        {312, kKVX3WatchdogKick1, false, "(SDI bypass relays not supported)"},
        {88, 0x20230615, false, "Bitfile Date: 06/15/2023"},
        {88, 0x20150101, false, "Bitfile Date: 0x20150101"},
        {88, 0x20161301, false, "Bitfile Date: 0x20161301"},
        {89, 0x00153045, false, "Bitfile Time: 15:30:45"},
        {89, 0x00246000, false, "Bitfile Time: 0x00246000"},
        {195, 0, false, ""},
        {195, 0x01020304, false,
         "Current Design ID: 0x0001\nCurrent Design Version: 0x0002\n"
         "Current Bitfile ID: 0x0003\nCurrent Bitfile Version: 0x0004"},
        {10643, 0x00030002, false, "# attempts: 3\n# successes: 2"},
        {67, 0x2, false, "Has CanConnect Xpt Route ROM: N\nAudioSystems can start on VBI: Y"},
        {63, 0x113, false, "CPLD Version: 3\nFailsafe Bitfile Loaded: Yes\nForce Reload: Y"},
        {233, 5u << 1, false,
         "LTC 1 Input Present: N\nLTC 1 Input FB Timing Select): 0x05 (5)\nLTC 1 Bypass: Disabled\n"
         "LTC 1 Bypass Select: 0\nLTC 2 Input Present: N\nLTC 2 Input FB Timing Select): 0x00 (0)\n"
         "LTC 2 Bypass: Disabled\nLTC 2 Bypass Select: 0\n"
         "LTC 1 Output FB Timing Select): 0x00 (0)\nLTC 2 Output FB Timing Select): 0x00 (0)"},
        // Audio.
        {23, 0x05, false,
         "Group 0 CH 1-2: Present\nGroup 0 CH 3-4: Absent\nGroup 1 CH 1-2: Present\n"
         "Group 1 CH 3-4: Absent\nGroup 2 CH 1-2: Absent\nGroup 2 CH 3-4: Absent\n"
         "Group 3 CH 1-2: Absent\nGroup 3 CH 3-4: Absent"},
        {456, 0xFF, false, ""},
        {497, 0x0000FF05, false,
         "Audio System 5: non-PCM channels  1-2  5-6\n"
         "Audio System 6: non-PCM channels  1-2  3-4  5-6  7-8  9-10  11-12  13-14  15-16\n"
         "Audio System 7: normal\nAudio System 8: normal"},
        {190, 0, false,
         "AES Outputs 1-4 Source: AudSys1, Audio Channels 1-4\n"
         "AES Outputs 5-8 Source: AudSys1, Audio Channels 1-4\n"
         "AES Outputs 9-12 Source: AudSys1, Audio Channels 1-4\n"
         "AES Outputs 13-16 Source: AudSys1, Audio Channels 1-4\n"
         "Analog Audio Monitor Output Source: AudSys1, Channels 1-2\n"
         "HDMI 2-Chl Audio Output Source: AudSys1, Channels 1-2\n"
         "or HDMI 8-Chl Audio Output 1-4 Source: AudSys1, Channels 1-4\n"
         "or HDMI 8-Chl Audio Output 5-8 Source: AudSys1, Channels 1-4"},
        {2304, 0x0000089A, false,
         "Main Input Source: KVX3_AUDIOSYSTEM_INVALID (bits 0-3)\n"
         "Aux Input 1 Source: KVX3_AUDIOSYSTEM_INVALID (bits 4-7)\n"
         "Aux Input 2 Source: KVX3_AUDIOSYSTEM_INVALID (bits 8-11)"},
        {2304, 0x00000210, false,
         "Main Input Source: KVX3_AUDIOSYSTEM_1 (bits 0-3)\n"
         "Aux Input 1 Source: KVX3_AUDIOSYSTEM_2 (bits 4-7)\n"
         "Aux Input 2 Source: KVX3_AUDIOSYSTEM_3 (bits 8-11)"},
        {2305, 65536, false, "Gain: 0 dB (Unity)"},
        {2306, 0x8000, false, "Gain: -6.0206 dB, -0x008000 (-32768) below unity gain"},
        {2307, 0x20000, false, "Gain: 6.0206 dB, +0x010000 (+65536) above unity gain"},
        {2310, 0xFFFF, false, "Gain: -0.000132537 dB, -0x000001 (-1) below unity gain"},
        {2311, 65537, false, "Gain: 0.000132535 dB, +0x000001 (+1) above unity gain"},
        {2305, 0, false, "Gain: -inf dB, -0x010000 (-65536) below unity gain"},
        {2305, 0x10000000, false, "Gain: 72.2472 dB, +0xFFF0000 (+268369920) above unity gain"},
        {2308, 0x00001F07, false,
         "Main Input Source Channel Pair: KVX3_AudioChannel15_16 (bits 0-2)\n"
         "Level Measurement Sample Count: 2147483648 (bits 8-15)"},
        {2308, 0x00002000, false,
         "Main Input Source Channel Pair: KVX3_AudioChannel1_2 (bits 0-2)\n"
         "Level Measurement Sample Count: 1 (bits 8-15)"},
        {2308, 0x00002800, false,
         "Main Input Source Channel Pair: KVX3_AudioChannel1_2 (bits 0-2)\n"
         "Level Measurement Sample Count: 256 (bits 8-15)"},
        {2309, 0x50003, false,
         "Main Output Muted/Disabled Channels: 1, 2\n"
         "Main Output Unmuted/Enabled Channels: 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16\n"
         "Main Input Muted/Disabled Channels: L\nMain Input Unmuted/Enabled Channels: R\n"
         "Aux Input 1 Muted/Disabled Channels: L\nAux Input 1 Unmuted/Enabled Channels: R\n"
         "Aux Input 2 Muted/Disabled Channels: <none>\nAux Input 2 Unmuted/Enabled Channels: L, R"},
        {2309, 0xFFFFFFFF, false,
         "Main Output Muted/Disabled Channels: 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16\n"
         "Main Output Unmuted/Enabled Channels: <none>\n"
         "Main Input Muted/Disabled Channels: L, R\nMain Input Unmuted/Enabled Channels: <none>\n"
         "Aux Input 1 Muted/Disabled Channels: L, R\nAux Input 1 Unmuted/Enabled Channels: <none>\n"
         "Aux Input 2 Muted/Disabled Channels: L, R\nAux Input 2 Unmuted/Enabled Channels: <none>"},
        {2320, 0x00201000, false,
         "Main Input Audio Channels 1|2 Left Level:0x1000 (4096)\n"
         "Main Input Audio Channels 1|2 Right Level:0x0020 (32)"},
        {2318, 0, false, "Aux Input 1 Left Level:0x0000 (0)\nAux Input 1 Right Level:0x0000 (0)"},
        {2335, 0xFFFFFFFF, false,
         "Main Output Audio Channels 15|16 Left Level:0xFFFF (65535)\n"
         "Main Output Audio Channels 15|16 Right Level:0xFFFF (65535)"},
        // Ancillary data: extractor 3's field ID lines, inserter 1's pixel delay.
        {4235, 0x02340123, false, "Field ID high on line: 291\nField ID low on line: 564"},
        {4103, 0xFFFFFFFF, false, "Total F1 bytes: 16777215\nOverrun: Y"},
        {4108, 0x00A1B2C3, false, "Ignoring DIDs C3, B2, A1, 00"},
        {4108, 0, false, "Ignoring DIDs 00, 00, 00, 00"},
        {4114, 0x12345678, false, "Each 1 bit specifies capturing F1 Y line as analog, else digital"},
        {4117, 0, false, "Each 1 bit specifies capturing F2 C line as analog, else digital"},
        {4612, 0xFFFF, false, "HANC pixel delay: 1023\nVANC pixel delay: 0"},
        {4614, 0xFFFFFFFF, false, "Active line length: 2047\nTotal line length: 4095"},
        {4620, 1, false, "Each 1 bit specifies if chroma in F1 should be blanked or passed thru"},
        {4621, 0, false, "Each 1 bit specifies if chroma in F2 should be blanked or passed thru"},
        // HDMI and SDI output.
        {127, 10u << 20, false,
         "HDMI In EDID Write-Enable: Disabled\nHDMI Force Output Params: Not Set\n"
         "HDMI In Audio Chan Select: 1-2\nhdmi_rx_8ch_src_off: N\n"
         "Swap HDMI In Audio Ch. 3/4: N\nSwap HDMI Out Audio Ch. 3/4: N\nHDMI Prefer 420: Not Set\n"
         "hdmi_rx_spdif_err: Not Set\nhdmi_rx_afifo_under: Not Set\nhdmi_rx_afifo_empty: Not Set\n"
         "H polarity: Normal\nV polarity: Normal\nF polarity: Normal\nDE polarity: Normal\n"
         "Tx Src Sel: 10 (0x000A)\nTx Center Cut: Not Set\nTx 12 bit: Not Set\n"
         "RGB Input Gamut: Narrow Range (SMPTE)\nTx_ch12_sel: 0 (0x0000)\n"
         "Input AVI Gamut: Narrow Range (SMPTE)\nEDID: Not Set"},
        {333, 0x40423D13, true, "X: 0.31270\nY: 0.32900"},
        {330, 0x0000C351, true, "X: C351(invalid)\nY: 0.00000"},
        {331, 0xC350C350, true, "X: 1.00000\nY: 1.00000"},
        {334, 0x000103E8, true, "Min: 0.00001\nMax: 1000.00000"},
        {335, 0x00C803E8, true, "Max Content Light Level: 1000.00000\nMax Frame Light Level: 200.00000"},
        {333, 0x40423D13, false, ""},
        {336, 0x00C800C1, true,
         "HDMI Out Dolby Vision Enabled: Y\nHDMI HDR Out Enabled: Y\nConstant Luminance: Y\n"
         "EOTF: HLG\nStatic MetaData Desc ID: 00 (0)"},
        {336, 0x2A020000, true,
         "HDMI Out Dolby Vision Enabled: N\nHDMI HDR Out Enabled: N\nConstant Luminance: N\n"
         "EOTF: SMPTE ST 2084\nStatic MetaData Desc ID: 2A (42)"},
        {336, 0xFFFFFFFF, false, ""},
        {129, 0, false,
         "Video Standard: 1080i\n2Kx1080 mode: 1920x1080\nHBlank RGB Range: Black=0x04\n"
         "12G enable: N\n6G enable: N\n3G enable: N\n3G mode: a\nVPID insert enable: N\n"
         "VPID overwrite enable: N\nDS 1 audio source: AudSys1\nDS 2 audio source: AudSys1"},
        {130, 0x50040006, false,
         "Video Standard: 6\n2Kx1080 mode: 1920x1080\nHBlank RGB Range: Black=0x04\n"
         "12G enable: N\n6G enable: N\n3G enable: N\n3G mode: a\nVPID insert enable: N\n"
         "VPID overwrite enable: N\nDS 1 audio source: AudSys8\nDS 2 audio source: AudSys1"},
        // DMA and driver.
        {48, 0, false,
         "DMA 1 Int Active?: N\nDMA 2 Int Active?: N\nDMA 3 Int Active?: N\nDMA 4 Int Active?: N\n"
         "Bus Error Int Active?: N\nDMA 1 Busy?: N\nDMA 2 Busy?: N\nDMA 3 Busy?: N\n"
         "DMA 4 Busy?: N\nStrap: Not Installed\nFirmware Rev: 0x00 (0)\nGen: 0 <invalid>\nLanes: 0"},
        {48, 0x10000000 | 0x2 | 0x80 | 0xAB00 | (4u << 20) | (9u << 16), false,
         "DMA 1 Int Active?: N\nDMA 2 Int Active?: Y\nDMA 3 Int Active?: N\nDMA 4 Int Active?: N\n"
         "Bus Error Int Active?: N\nDMA 1 Busy?: N\nDMA 2 Busy?: Y\nDMA 3 Busy?: N\n"
         "DMA 4 Busy?: N\nStrap: Installed\nFirmware Rev: 0xAB (171)\nGen: 4 <invalid>\n"
         "Lanes: 9 <invalid>"},
        {48, (3u << 20) | (8u << 16), false,
         "DMA 1 Int Active?: N\nDMA 2 Int Active?: N\nDMA 3 Int Active?: N\nDMA 4 Int Active?: N\n"
         "Bus Error Int Active?: N\nDMA 1 Busy?: N\nDMA 2 Busy?: N\nDMA 3 Busy?: N\n"
         "DMA 4 Busy?: N\nStrap: Not Installed\nFirmware Rev: 0x00 (0)\nGen: 3\nLanes: 8"},
        {49, 0x90000015, false,
         "DMA 1 Enabled?: Y\nDMA 2 Enabled?: N\nDMA 3 Enabled?: Y\nDMA 4 Enabled?: N\n"
         "Bus Error Enabled?: Y\nDMA 1 Active?: N\nDMA 2 Active?: Y\nDMA 3 Active?: N\n"
         "DMA 4 Active?: N\nBus Error: Y"},
        {10608, 1234, false, "1234 [MB/sec] [kB/ms] [B/us]"},
        {10000, 0x4402007B, false,
         "Driver Version: 16.2.0b123\nMajor Version: 16\nMinor Version: 2\nPoint Version: 0\n"
         "Build Type: Beta\nBuild Number: 123"},
        {10000, 0x0402007B, false,
         "Driver Version: 16.2.0\nMajor Version: 16\nMinor Version: 2\nPoint Version: 0\n"
         "Build Type: Release\nBuild Number: 123"},
        {10010, 0, false, "(Normal)"},
        {10010, 0xFFFFFFFF, false, "(Normal)"},
        {10185, 0x41424344, false, "'ABCD'"},
        {10185, 0x41420A44, false, "'AB?D'"},
        {10185, 0, false, "'?" "?" "?" "?'"},
        // Timecode, video processing, SDI errors.
        {29, 0, false, "RP188: No RP-188 received\nBypass: Disabled\nFilter: 00\nDBB: 00 00"},
        {64, 0xAB8F1234, false,
         "RP188: Selected RP-188 received +LTC +VITC\nBypass: SDI In 1\nFilter: AB\nDBB: 12 34"},
        {268, 0x00400000, false, "RP188: No RP-188 received\nBypass: Disabled\nFilter: 00\nDBB: 00 00"},
        {9, 0x53001800, false,
         "Mode: Shaped\nFG Control: Full Raster\nBG Control: Full Raster\nVANC Pass-Thru: Foreground\n"
         "FG Matte: Disabled\nBG Matte: Disabled\nInput Sync: in sync\nLimiting: Off\n"
         "Split Video Std: 1556i"},
        {12, 0x0000000F, false, "Split Start: 0008 0007\nSplit Slope: 0000 0000\nSplit Type: Horizontal"},
        {12, 0x7FFFFFFF, false, "Split Start: FFF8 0007\nSplit Slope: 3FF8 0007\nSplit Type: Vertical"},
        {13, 0, false, "Flat Matte Cb: 000\nFlat Matte Y: FFFFFFC0\nFlat Matte Cr: 000"},
        {249, 0x3FFFFFFF, false, "Flat Matte Cb: 3FF\nFlat Matte Y: 3BF\nFlat Matte Cr: 3FF"},
        {487, 64u << 10, false, "Flat Matte Cb: 000\nFlat Matte Y: 000\nFlat Matte Cr: 000"},
        {2048, 0xFFFFFFFF, true, ""},
        {2049, 0xFFFF0001, true, ""},
        // Enhanced converters of channel 1.
        {5120, 0, false,
         "Filter select: Full\nFilter edge control: Filter to black\n"
         "Output pixel format: RGB 4:4:4\nInput pixel format: RGB 4:4:4"},
        {5184, 0x3131, false,
         "Filter select: ?\nFilter edge control: Filter to extended pixels\n"
         "Output pixel format: ?\nInput pixel format: YCbCr 4:4:4"},
        {5134, 0x11, false, "Key Source Select: Video Y Input\nKey Output Range: SMPTE Range"},
        {5121, 0x00000010, false,
         "Component 0 input offset: 1.0000 (12-bit), 0.25000 (10-bit)\n"
         "Component 1 input offset: 0.0000 (12-bit), 0.00000 (10-bit)"},
        {5122, 0xFFFFFFFF, false, "Component 2 input offset: 4095.9375 (12-bit), 1023.98438 (10-bit)"},
        {5132, 0x00100040, false,
         "Component A output offset: 4.0000 (12-bit), 1.00000 (10-bit)\n"
         "Component B output offset: 1.0000 (12-bit), 0.25000 (10-bit)"},
        {5133, 0x10, false, "Component C output offset: 1.0000 (12-bit), 0.25000 (10-bit)"},
        {5135, 0x00008000, false,
         "Key input offset: -0.00 (12-bit), -0.0000 (10-bit)\n"
         "Key output offset: 0.0000 (12-bit), 0.00000 (10-bit)"},
        {5135, 0x00000005, false,
         "Key input offset: 1.25 (12-bit), 0.3125 (10-bit)\n"
         "Key output offset: 0.0000 (12-bit), 0.00000 (10-bit)"},
        {5123, 0x01000000, false, "A0 coefficient: 1.0000000000 (0x00008000)"},
        {5131, 0x05000000, false, "C2 coefficient: -1.0000000000 (0x00028000)"},
        {5136, 0x00010000, false, "Key gain: 1.000000 (00001000)"},
        {5136, 0x10000000, false, "Key gain: -0.000000 (01000000)"},
        // Classic coefficients and LUTs.
        {142, 0, false,
         "Video Key Sync Status: OK\nMake Alpha From Key Input: Disabled\nMatrix Select: Rec709\n"
         "Use Custom Coeffs: N\nCoefficient1: 0x0000\nCoefficient2: 0x0000"},
        {143, 0x80000000, false, "RGB Range: SMPTE (0x040-0x3C0)\nCoefficient3: 0x0000\nCoefficient4: 0x0000"},
        {471, 0x00003FFF, false, "RGB Range: Full (0x000-0x3FF)\nCoefficient3: 0x1FFF\nCoefficient4: 0x0000"},
        {144, 0x07FFC001, false, "Coefficient5: 0x0001\nCoefficient6: 0x1FFF"},
        {468, 0, false, "Coefficient7: 0x0000\nCoefficient8: 0x0000"},
        {474, 0, false, "Coefficient9: 0x0000\nCoefficient10: 0x0000"},
        {68, 0xC0000000, true,
         "(Register data relevant for V1 LUT, this device has V2 LUT)\nLUT3 Bank Select: Set\n"
         "LUT4 Bank Select: Set"},
        {376, 0, false, "(Register data relevant for V2 LUT, this device has V0LUT)"},
        {1536, 0x0000FFC0, false, "Blue[000]: 1023\nBlue[001]: 000"},
        {2047, 0x0C000140, false, "Blue[1022]: 005\nBlue[1023]: 048"},
        {512, 0xFFC00000, false, "Red[000]: 000\nRed[001]: 1023"},
        {1030, 0x00400040, false, "Green[012]: 001\nGreen[013]: 001"},
        {1535, 0, false, "Green[1022]: 000\nGreen[1023]: 000"},
    };
    // Rows do not depend on each other, so their order is free. In the converter rows an offset of
    // 0x10 is 16 / 16 = 1.0 on the 12-bit scale and 16 / 64 = 0.25 on the 10-bit one. Coefficients
    // are shifted down by 9 bits and read as sign and magnitude: 0x05000000 becomes 0x28000, where
    // 0x20000 is the sign and 0x8000 / 32768 is 1, hence -1.0. Two's complement over 18 bits would
    // give -3.
    for (const Example& example : examples) {
        // Without this a failure would not tell which row it came from, as all rows share one
        // check. Both numbers print in decimal: 0x20230615 from the table appears as 539166229.
        SCOPED_TRACE("register " + std::to_string(example.reg) + " value " +
                     std::to_string(example.value));
        // A mismatch is recorded and the loop goes on, so one run reports each row that differs.
        // For register 2309 with 0x50003, bits 0 and 1 mute output channels 1 and 2, bit 16 the
        // left main input and bit 18 the left side of aux input 1; channels whose bit is clear
        // must appear on the Unmuted/Enabled lines.
        EXPECT_EQ(Show(example.reg, example.value, example.onModel ? AnyModel() : kUnknown),
                  example.text);
    }
}

// Lets one field of a long text be checked without spelling out the lines around it. There is no
// device choice: these rows run on AnyModel(), so their lines must hold for that model.
struct LineExample
{
    uint32_t reg;
    // A field can be split over distant bits. The frame rate of register 0 has its low part in
    // bits 0 to 2 and its top bit at 22, so 0x7 is rate 7 and 0x00400000 is rate 8.
    uint32_t value;
    size_t line; // from 0
    // Trailing blanks count, as in the channel formats. Where the name of a rate or geometry comes
    // from the library's string function, the row checks which field value was picked, not how the
    // name is spelled.
    std::string text;
};

// In register 22 the geometry of input 1 is in bits 4 to 6, and bit 30 selects the high set: 1
// with bit 30 is 2K x 1556, 7 without it is Reserved. Input 2 has the same pair at bits 12 and 31.
// In register 190 an AES group takes four bits, the system in the upper two and the channel group
// in the lower two: 0xF at bit 8 is AudSys4 with channels 13-16, and 4 at bit 4 is AudSys2 with
// channels 1-4.
TEST(RegisterDecoders, SingleLines)
{
    // The frame size of register 1 doubles with each step of bits 20 and 21, from 2 MB at 0 to 16
    // MB at 3. An unusable video rate has two spellings: register 126 reads the top four bits and
    // prints invalid for 0 and 15, while register 125 reads from bit 9 up and leaves the name
    // blank for 0 and 11; rate 2 is 59.94 in both. A clear bit need not mean off: with value 0,
    // register 448 shows its embedders as Enabled.
    const std::vector<LineExample> examples = {
        {0, 0, 9, "Color Correction: Channel: 1 Bank 0"},
        {0, 0x80000000, 9, "Color Correction: Channel: 2 Bank 0"},
        {0, 0x40000000, 9, "Color Correction: Channel: 1 Bank 1"},
        {0, 0, 5, "LEDs ...."},
        {0, 0x000F0000, 5, "LEDs ****"},
        {0, 0x00400000, 0, "Frame Rate: " + KVX3FrameRateToString(KVX3FrameRate(8), true)},
        {0, 0x7, 0, "Frame Rate: " + KVX3FrameRateToString(KVX3FrameRate(7), true)},
        {377, 0, 0, "Frame Rate: " + KVX3FrameRateToString(KVX3FrameRate(0), false)},
        {377, 0, 1, "Frame Geometry: " + KVX3FrameGeometryToString(KVX3FrameGeometry(0), false)},
        {383, 0, 2, "Standard: KVX3_STANDARD_1080"},
        {108, 0x0F40, 7, "Frame Pulse Ref Src: 15"},
        {267, 0x00000800, 13, "Audio 8 Play/Capture Mode: On"},
        {267, 0x10000000, 14, "Ch 3 RP188 Output: Enabled"},
        {267, 0x08000000, 19, "Ch 8 RP188 Output: Enabled"},
        {267, 0x00004000, 21, "Ch 6 1080p50/p60 Link-B Mode: Enabled"},
        {267, 0x00800000, 26, "Ch 4/5 2SI Mode: Enabled"},
        {267, 0, 23, "Ch 1/2 2SI Mode: Disabled"},
        {1, 0x7E, 1, "Format: KVX3_FBF_8BIT_YCBCR_422PL2"},
        {1, 0x00300000, 8, "Frame Size: 16 MB"},
        {1, 0, 8, "Frame Size: 2 MB"},
        {22, (1u << 30) | (1u << 4), 1, "Input 1 Geometry: 2K x 1556"},
        {22, 7u << 4, 1, "Input 1 Geometry: Reserved"},
        {22, 6u << 20, 7, "Reference Geometry: Invalid"},
        {22, 0, 7, "Reference Geometry: KVX3_SG_UNKNOWN"},
        {22, 3u << 20, 7, "Reference Geometry: KVX3_SG_750"},
        {22, 5u << 20, 7, "Reference Geometry: KVX3_SG_1250"},
        {22, (1u << 31) | (5u << 12), 4, "Input 2 Geometry: Invalid HI"},
        {288, 0, 0, "Input 3 Scan Mode: Interlaced"},
        {458, 0x8000, 3, "Input 6 Scan Mode: Progressive"},
        {459, 0, 5, "Input 8 Geometry: Unknown"},
        {24, 0x00008000, 6, "Audio Embedder SDIOut2: Disabled"},
        {24, 0x00008000, 7, "A/V Sync Mode: Enabled"},
        {448, 0, 5, "Audio Embedder SDIOut7: Enabled"},
        {448, 0, 6, "Audio Embedder SDIOut8: Enabled"},
        {24, 0x00110000, 9, "Audio Buffer Format: 16-Channel "},
        {24, 0x00050000, 9, "Audio Buffer Format: 8-Channel "},
        {24, 0x00040000, 10, "96kHz"},
        {24, 0x00040000, 11, "96kHz Support"},
        {240, 0, 7, "Audio Buffer Format: 6-Channel "},
        {25, 0x00810002, 0, "Audio Source: "},
        {25, 0x00810005, 0, "Audio Source: Embedded Groups 1 and 2"},
        {25, 0x00810005, 1, "Embedded Source Select: Video Input 4"},
        {25, 0, 1, "Embedded Source Select: Video Input 1"},
        {190, 0xF0000000, 5, "HDMI 2-Chl Audio Output Source: NoAudio, Channels 1-2"},
        {190, 0x00000F00, 2, "AES Outputs 9-12 Source: AudSys4, Audio Channels 13-16"},
        {190, 0x00000040, 1, "AES Outputs 5-8 Source: AudSys2, Audio Channels 1-4"},
        {4096, 0, 5, "Synchronize: field"},
        {4096, 0x03000000, 5, "Synchronize: unknown"},
        {4096, 0, 6, "Memory writes: Enabled"},
        {4096, 0, 7, "SD Y+C Demux: Disabled"},
        {4096, 0, 8, "Metadata from: MSBs"},
        {126, 0, 9, "Video Rate : invalid"},
        {126, 0xF0000000, 9, "Video Rate : invalid"},
        {126, 0x20000000, 9, "Video Rate : 59.94"},
        {125, 0, 2, "Video Rate: "},
        {125, 0xB << 9, 2, "Video Rate: "},
        {125, 0x2 << 9, 2, "Video Rate: 59.94"},
    };
    for (const LineExample& example : examples) {
        // The line index is not part of the trace, so rows with equal register and value, such as
        // the two 96kHz ones on register 24, are told apart by their expected text.
        SCOPED_TRACE("register " + std::to_string(example.reg) + " value " +
                     std::to_string(example.value));
        const std::vector<std::string> lines = LinesOf(Show(example.reg, example.value, AnyModel()));
        // Guards the indexing below, as reading past the end of a vector is undefined. The
        // assertion leaves the test function at once, so a text that comes out too short also
        // keeps the rows after it from running.
        ASSERT_LT(example.line, lines.size());
        // Other lines of the text may change without failing this row, and a mismatch here lets
        // the loop go on.
        EXPECT_EQ(lines[example.line], example.text);
    }
}

} // namespace decodertest
