// Constant tables of the routing catalogue: the short names of the crosspoints, the extra
// names they answer to, the widgets with their type, channel and crosspoints, and the
// classification sets. Enumerator names come from the crosspoint and widget lists
// (kvx3inputcrosspoints.def and its siblings); only what those lists lack is here.
#ifndef KVX3ROUTINGTABLES_H
#define KVX3ROUTINGTABLES_H

#include "kvx3enums.h"

#include <cstdint>

namespace kvx3routing {

// One struct serves both directions because the value is a plain number rather than an enum. Which
// crosspoint list it belongs to follows from the table alone: 1 is FB1 among the inputs but SDIIn1
// among the outputs, so a row must not be moved or read across the two tables.
struct XptShortName
{
    // Crosspoint number, to be cast to the input or output enum that goes with the table. Numbers
    // may be missing: inputs 41 to 44 belong to the multi-link widgets yet have no row, and such a
    // crosspoint gets the empty string from the name query.
    uint32_t value;
    // Points to a string literal, so it stays valid for the life of the process and nobody frees
    // it. The mixed case is for display; since name lookup ignores case, two names in one table
    // must differ in more than their capitals.
    const char* name;
};

// Lower-case key and the crosspoint it names.
struct XptAlias
{
    // Has to be written in the form a looked-up name is reduced to: lower case, with no blanks at
    // either end. Inputs and outputs are looked up in separate maps, so the same key may serve
    // both: "compress" is input 128 and also output 0x07.
    const char* key;
    // Several keys may share one value, as "compress" and "compressor" both give 128. The way back
    // is not symmetrical: asking for the name of input 128 yields its short name Comp and not one
    // of these keys.
    uint32_t value;
};

// A widget's crosspoints, 0-terminated (neither list ever holds crosspoint 0).
constexpr size_t kMaxWidgetInputs = 4;
// Eight is reached: the HDMIInV3 row and the first two HDMIInV4 rows fill every slot. A full list
// has no room for a closing 0, so a reader must stop at this bound as well as at the first 0; the
// same goes for the four inputs of a mixer. A ninth value in a row does not compile until this is
// raised.
constexpr size_t kMaxWidgetOutputs = 8;

// Everything known about one widget, and the common source for lookups in both directions, from
// widget to crosspoints and back. A crosspoint may stand in several rows: output 0x01 is listed
// for KVX3_WgtSDIIn1, KVX3_Wgt3GSDIIn1 and KVX3_Wgt12GSDIIn1, which is why the reverse queries
// fill a set. Rows are brace-initialised by position, so changing the field order changes the
// meaning of the whole table.
struct WidgetRow
{
    // The ID order of the rows matters where type and channel do not single out one widget. Both
    // up/down converters are on channel 1, and the answer for that pair is defined as the lowest
    // ID, KVX3_WgtUpDownConverter1.
    KVX3WidgetID widget;
    // Names the exact generation, not just the kind: HDMI input 1 appears under HDMIInV1 to
    // HDMIInV4 as four separate widgets. A new type must also be entered in the class lists at the
    // end of this header, or the matching Is...Widget questions answer false for it.
    KVX3WidgetType type;
    // Counts within a type, so it identifies a widget only together with the type.
    // KVX3_WgtSDIMonOut1, for instance, is on channel 5, as is KVX3_Wgt3GSDIOut5, and both have
    // inputs 53 and 54. Widgets that exist once, such as the genlock, carry channel 1.
    KVX3Channel channel;
    // Input crosspoint numbers, narrowed to 16 bits and cast back to the input enum on use. Slots
    // left out of the braces are zeroed by the language, which supplies the terminator: {45} is
    // stored as 45, 0, 0, 0. An empty list, as for the SDI inputs, starts with 0 and means the
    // widget has nothing to route into.
    uint16_t inputs[kMaxWidgetInputs];
    // Output crosspoint numbers, under the same rule of a closing 0 unless the list is full. An
    // empty list marks a widget that feeds nothing back into the matrix, such as an SDI output. An
    // output found in no row, such as black (0x00), has no driving widget and so does not count as
    // valid.
    uint16_t outputs[kMaxWidgetOutputs];
};

// Short names by value. Input 101 keeps its quadrant-1 name.
constexpr XptShortName kInputShortNames[] = {
    {1, "FB1"}, {2, "FB1B"}, {3, "FB2"}, {4, "FB2B"}, {5, "FB3"}, {6, "FB3B"}, {7, "FB4"},
    {8, "FB4B"}, {9, "FB5"}, {10, "FB5B"}, {11, "FB6"}, {12, "FB6B"}, {13, "FB7"}, {14, "FB7B"},
    {15, "FB8"}, {16, "FB8B"}, {17, "CSC1"}, {18, "CSC1Key"}, {19, "CSC2"}, {20, "CSC2Key"},
    {21, "CSC3"}, {22, "CSC3Key"}, {23, "CSC4"}, {24, "CSC4Key"}, {25, "CSC5"}, {26, "CSC5Key"},
    {27, "CSC6"}, {28, "CSC6Key"}, {29, "CSC7"}, {30, "CSC7Key"}, {31, "CSC8"}, {32, "CSC8Key"},
    {33, "LUT1"}, {34, "LUT2"}, {35, "LUT3"}, {36, "LUT4"}, {37, "LUT5"}, {38, "LUT6"},
    {39, "LUT7"}, {40, "LUT8"}, {45, "SDIOut1"}, {46, "SDIOut1DS"}, {47, "SDIOut2"},
    {48, "SDIOut2DS"}, {49, "SDIOut3"}, {50, "SDIOut3DS"}, {51, "SDIOut4"}, {52, "SDIOut4DS"},
    {53, "SDIOut5"}, {54, "SDIOut5DS"}, {55, "SDIOut6"}, {56, "SDIOut6DS"}, {57, "SDIOut7"},
    {58, "SDIOut7DS"}, {59, "SDIOut8"}, {60, "SDIOut8DS"}, {61, "DLIn1"}, {62, "DLIn1DS"},
    {63, "DLIn2"}, {64, "DLIn2DS"}, {65, "DLIn3"}, {66, "DLIn3DS"}, {67, "DLIn4"}, {68, "DLIn4DS"},
    {69, "DLIn5"}, {70, "DLIn5DS"}, {71, "DLIn6"}, {72, "DLIn6DS"}, {73, "DLIn7"}, {74, "DLIn7DS"},
    {75, "DLIn8"}, {76, "DLIn8DS"}, {77, "DLOut1"}, {78, "DLOut2"}, {79, "DLOut3"}, {80, "DLOut4"},
    {81, "DLOut5"}, {82, "DLOut6"}, {83, "DLOut7"}, {84, "DLOut8"}, {85, "Mixer1BGKey"},
    {86, "Mixer1BG"}, {87, "Mixer1FGKey"}, {88, "Mixer1FG"}, {89, "Mixer2BGKey"}, {90, "Mixer2BG"},
    {91, "Mixer2FGKey"}, {92, "Mixer2FG"}, {93, "Mixer3BGKey"}, {94, "Mixer3BG"},
    {95, "Mixer3FGKey"}, {96, "Mixer3FG"}, {97, "Mixer4BGKey"}, {98, "Mixer4BG"},
    {99, "Mixer4FGKey"}, {100, "Mixer4FG"}, {101, "HDMIOutQ1"}, {102, "HDMIOutQ2"},
    {103, "HDMIOutQ3"}, {104, "HDMIOutQ4"}, {105, "4KDCQ1"}, {106, "4KDCQ2"}, {107, "4KDCQ3"},
    {108, "4KDCQ4"}, {109, "425Mux1a"}, {110, "425Mux1b"}, {111, "425Mux2a"}, {112, "425Mux2b"},
    {113, "425Mux3a"}, {114, "425Mux3b"}, {115, "425Mux4a"}, {116, "425Mux4b"}, {117, "AnalogOut"},
    {127, "VEInput"}, {128, "Comp"}, {129, "Conv"}, {131, "FS2"}, {132, "FS1"},
};

// Ordered by value. Each name ending in RGB, or in RGBDS2, has bit 0x80 set on top of its YUV
// counterpart: CSC1 is 0x05 and CSC1RGB is 0x85. The name without a suffix is not YUV everywhere,
// though: LUT1 is 0x84, while 0x04 is LUT1YUV. Some outputs that widgets drive, such as 0x1D and
// 0x23, have no row and therefore no short name. Because Black is a real entry, a black result
// from a name lookup can mean either that name or an unknown one.
constexpr XptShortName kOutputShortNames[] = {
    {0x00, "Black"}, {0x01, "SDIIn1"}, {0x02, "SDIIn2"}, {0x04, "LUT1YUV"}, {0x05, "CSC1"},
    {0x06, "Conv"}, {0x07, "Comp"}, {0x08, "FB1"}, {0x09, "FS1YUV"}, {0x0A, "FS2YUV"},
    {0x0B, "DLOut1"}, {0x0C, "AlphaOut"}, {0x0E, "CSC1Key"}, {0x0F, "FB2"}, {0x10, "CSC2"},
    {0x11, "CSC2Key"}, {0x12, "Mixer1"}, {0x13, "Mixer1Key"}, {0x14, "MLOut1DS1"},
    {0x15, "MLOut1DS2"}, {0x16, "AnalogIn"}, {0x17, "HDMIIn1"}, {0x18, "MLOut1DS3"},
    {0x19, "MLOut1DS4"}, {0x1A, "MLOut2DS1"}, {0x1B, "MLOut2DS2"}, {0x1C, "DLOut2"},
    {0x1E, "SDIIn1DS2"}, {0x1F, "SDIIn2DS2"}, {0x20, "Mixer2"}, {0x21, "Mixer2Key"},
    {0x22, "VEOutYUV"}, {0x24, "FB3"}, {0x25, "FB4"}, {0x26, "DLOut1DS"}, {0x27, "DLOut2DS"},
    {0x2C, "CSC5"}, {0x2D, "CSC5Key"}, {0x2E, "MLOut2DS3"}, {0x2F, "MLOut2DS4"}, {0x30, "SDIIn3"},
    {0x31, "SDIIn4"}, {0x32, "SDIIn3DS2"}, {0x33, "SDIIn4DS2"}, {0x36, "DLOut3"},
    {0x37, "DLOut3DS"}, {0x38, "DLOut4"}, {0x39, "DLOut4DS"}, {0x3A, "CSC3"}, {0x3B, "CSC3Key"},
    {0x3C, "CSC4"}, {0x3D, "CSC4Key"}, {0x3E, "DLOut5"}, {0x3F, "DLOut5DS"}, {0x40, "3DLUT1YUV"},
    {0x41, "HDMIIn1Q2"}, {0x42, "HDMIIn1Q3"}, {0x43, "HDMIIn1Q4"}, {0x44, "4KDC"}, {0x45, "SDIIn5"},
    {0x46, "SDIIn6"}, {0x47, "SDIIn5DS2"}, {0x48, "SDIIn6DS2"}, {0x49, "SDIIn7"}, {0x4A, "SDIIn8"},
    {0x4B, "SDIIn7DS2"}, {0x4C, "SDIIn8DS2"}, {0x51, "FB5"}, {0x52, "FB6"}, {0x53, "FB7"},
    {0x54, "FB8"}, {0x55, "Mixer3"}, {0x56, "Mixer3Key"}, {0x57, "Mixer4"}, {0x58, "Mixer4Key"},
    {0x59, "CSC6"}, {0x5A, "CSC6Key"}, {0x5B, "CSC7"}, {0x5C, "CSC7Key"}, {0x5D, "CSC8"},
    {0x5E, "CSC8Key"}, {0x62, "DLOut6"}, {0x63, "DLOut6DS"}, {0x64, "DLOut7"}, {0x65, "DLOut7DS"},
    {0x66, "DLOut8"}, {0x67, "DLOut8DS"}, {0x68, "425Mux1aYUV"}, {0x69, "425Mux1bYUV"},
    {0x6A, "425Mux2aYUV"}, {0x6B, "425Mux2bYUV"}, {0x6C, "425Mux3aYUV"}, {0x6D, "425Mux3bYUV"},
    {0x6E, "425Mux4aYUV"}, {0x6F, "425Mux4bYUV"}, {0x70, "FB1YUVDS2"}, {0x71, "FB2YUVDS2"},
    {0x72, "FB3YUVDS2"}, {0x73, "FB4YUVDS2"}, {0x74, "FB5YUVDS2"}, {0x75, "FB6YUVDS2"},
    {0x76, "FB7YUVDS2"}, {0x77, "FB8YUVDS2"}, {0x78, "HDMIIn2"}, {0x79, "HDMIIn2Q2"},
    {0x7A, "HDMIIn2Q3"}, {0x7B, "HDMIIn2Q4"}, {0x7C, "HDMIIn3"}, {0x7D, "HDMIIn4"}, {0x83, "DLIn1"},
    {0x84, "LUT1"}, {0x85, "CSC1RGB"}, {0x88, "FB1RGB"}, {0x89, "FS1RGB"}, {0x8A, "FS2RGB"},
    {0x8D, "LUT2"}, {0x8F, "FB2RGB"}, {0x90, "CSC2RGB"}, {0x92, "Mixer1RGB"}, {0x97, "HDMIIn1RGB"},
    {0xA2, "VEOutRGB"}, {0xA4, "FB3RGB"}, {0xA5, "FB4RGB"}, {0xA8, "DLIn2"}, {0xA9, "LUT3"},
    {0xAA, "LUT4"}, {0xAB, "LUT5"}, {0xAC, "CSC5RGB"}, {0xB4, "DLIn3"}, {0xB5, "DLIn4"},
    {0xBA, "CSC3RGB"}, {0xBC, "CSC4RGB"}, {0xC0, "3DLUT1RGB"}, {0xC1, "HDMIIn1Q2RGB"},
    {0xC2, "HDMIIn1Q3RGB"}, {0xC3, "HDMIIn1Q4RGB"}, {0xC4, "4KDCRGB"}, {0xCD, "DLIn5"},
    {0xCE, "DLIn6"}, {0xCF, "DLIn7"}, {0xD0, "DLIn8"}, {0xD1, "FB5RGB"}, {0xD2, "FB6RGB"},
    {0xD3, "FB7RGB"}, {0xD4, "FB8RGB"}, {0xD9, "CSC6RGB"}, {0xDB, "CSC7RGB"}, {0xDD, "CSC8RGB"},
    {0xDF, "LUT6"}, {0xE0, "LUT7"}, {0xE1, "LUT8"}, {0xE8, "425Mux1aRGB"}, {0xE9, "425Mux1bRGB"},
    {0xEA, "425Mux2aRGB"}, {0xEB, "425Mux2bRGB"}, {0xEC, "425Mux3aRGB"}, {0xED, "425Mux3bRGB"},
    {0xEE, "425Mux4aRGB"}, {0xEF, "425Mux4bRGB"}, {0xF0, "FB1RGBDS2"}, {0xF1, "FB2RGBDS2"},
    {0xF2, "FB3RGBDS2"}, {0xF3, "FB4RGBDS2"}, {0xF4, "FB5RGBDS2"}, {0xF5, "FB6RGBDS2"},
    {0xF6, "FB7RGBDS2"}, {0xF7, "FB8RGBDS2"}, {0xF8, "HDMIIn2RGB"}, {0xF9, "HDMIIn2Q2RGB"},
    {0xFA, "HDMIIn2Q3RGB"}, {0xFB, "HDMIIn2Q4RGB"}, {0xFC, "HDMIIn3RGB"}, {0xFD, "HDMIIn4RGB"},
};

// Names beyond the enumerator and short names.
constexpr XptAlias kInputAliases[] = {
    {"csc1vid", 17}, {"csc2vid", 19}, {"csc3vid", 21}, {"csc4vid", 23}, {"csc5vid", 25},
    {"csc6vid", 27}, {"csc7vid", 29}, {"csc8vid", 31}, {"sdiout1ds2", 46}, {"sdiout2ds2", 48},
    {"sdiout3ds2", 50}, {"sdiout4ds2", 52}, {"sdiout5ds2", 54}, {"sdiout6ds2", 56},
    {"sdiout7ds2", 58}, {"sdiout8ds2", 60}, {"mixer1bgvid", 86}, {"mixer1fgvid", 88},
    {"mixer2bgvid", 90}, {"mixer2fgvid", 92}, {"mixer3bgvid", 94}, {"mixer3fgvid", 96},
    {"mixer4bgvid", 98}, {"mixer4fgvid", 100}, {"anlgout", 117}, {"compress", 128},
    {"compressor", 128}, {"convert", 129}, {"converter", 129},
};

// Lets callers spell out what a short name leaves implied: CSC1 is the YUV video output, so
// "csc1yuv" and "csc1vidyuv" both lead to 0x05 and "csc1vidrgb" to 0x85. Some keys, such as
// "sdiin1ds2", repeat a short name in lower case; a repeated key must carry the same value as the
// short name, since the map holds one crosspoint per key. Only mixer 1 has an RGB key because it
// is the only mixer row with an RGB output, 0x92.
constexpr XptAlias kOutputAliases[] = {
    {"csc1yuv", 0x05}, {"csc1vidyuv", 0x05}, {"csc1keyyuv", 0x0E}, {"csc1vidrgb", 0x85},
    {"csc2yuv", 0x10}, {"csc2vidyuv", 0x10}, {"csc2keyyuv", 0x11}, {"csc2vidrgb", 0x90},
    {"csc3yuv", 0x3A}, {"csc3vidyuv", 0x3A}, {"csc3keyyuv", 0x3B}, {"csc3vidrgb", 0xBA},
    {"csc4yuv", 0x3C}, {"csc4vidyuv", 0x3C}, {"csc4keyyuv", 0x3D}, {"csc4vidrgb", 0xBC},
    {"csc5yuv", 0x2C}, {"csc5vidyuv", 0x2C}, {"csc5keyyuv", 0x2D}, {"csc5vidrgb", 0xAC},
    {"csc6yuv", 0x59}, {"csc6vidyuv", 0x59}, {"csc6keyyuv", 0x5A}, {"csc6vidrgb", 0xD9},
    {"csc7yuv", 0x5B}, {"csc7vidyuv", 0x5B}, {"csc7keyyuv", 0x5C}, {"csc7vidrgb", 0xDB},
    {"csc8yuv", 0x5D}, {"csc8vidyuv", 0x5D}, {"csc8keyyuv", 0x5E}, {"csc8vidrgb", 0xDD},
    {"fb1yuv", 0x08}, {"sdiin1ds2", 0x1E}, {"dlout1ds2", 0x26}, {"fb2yuv", 0x0F},
    {"sdiin2ds2", 0x1F}, {"dlout2ds2", 0x27}, {"fb3yuv", 0x24}, {"sdiin3ds2", 0x32},
    {"dlout3ds2", 0x37}, {"fb4yuv", 0x25}, {"sdiin4ds2", 0x33}, {"dlout4ds2", 0x39},
    {"fb5yuv", 0x51}, {"sdiin5ds2", 0x47}, {"dlout5ds2", 0x3F}, {"fb6yuv", 0x52},
    {"sdiin6ds2", 0x48}, {"dlout6ds2", 0x63}, {"fb7yuv", 0x53}, {"sdiin7ds2", 0x4B},
    {"dlout7ds2", 0x65}, {"fb8yuv", 0x54}, {"sdiin8ds2", 0x4C}, {"dlout8ds2", 0x67},
    {"mixer1vid", 0x12}, {"mixer1vidyuv", 0x12}, {"mixer1keyyuv", 0x13}, {"mixer2vid", 0x20},
    {"mixer2vidyuv", 0x20}, {"mixer2keyyuv", 0x21}, {"mixer3vid", 0x55}, {"mixer3vidyuv", 0x55},
    {"mixer3keyyuv", 0x56}, {"mixer4vid", 0x57}, {"mixer4vidyuv", 0x57}, {"mixer4keyyuv", 0x58},
    {"mixer1vidrgb", 0x92}, {"4kdcyuv", 0x44}, {"compress", 0x07}, {"convert", 0x06},
};

// One row per widget, in ID order.
constexpr WidgetRow kWidgetRows[] = {
    {KVX3_WgtFrameBuffer1, KVX3WidgetType_FrameStore, KVX3_CHANNEL1, {1, 2}, {0x08, 0x70, 0x88, 0xF0}},
    {KVX3_WgtFrameBuffer2, KVX3WidgetType_FrameStore, KVX3_CHANNEL2, {3, 4}, {0x0F, 0x71, 0x8F, 0xF1}},
    {KVX3_WgtFrameBuffer3, KVX3WidgetType_FrameStore, KVX3_CHANNEL3, {5, 6}, {0x24, 0x72, 0xA4, 0xF2}},
    {KVX3_WgtFrameBuffer4, KVX3WidgetType_FrameStore, KVX3_CHANNEL4, {7, 8}, {0x25, 0x73, 0xA5, 0xF3}},
    {KVX3_WgtCSC1, KVX3WidgetType_CSC, KVX3_CHANNEL1, {17, 18}, {0x05, 0x0E, 0x85}},
    {KVX3_WgtCSC2, KVX3WidgetType_CSC, KVX3_CHANNEL2, {19, 20}, {0x10, 0x11, 0x90}},
    {KVX3_WgtLUT1, KVX3WidgetType_LUT, KVX3_CHANNEL1, {33}, {0x84}},
    {KVX3_WgtLUT2, KVX3WidgetType_LUT, KVX3_CHANNEL2, {34}, {0x8D}},
    {KVX3_WgtFrameSync1, KVX3WidgetType_FrameSync, KVX3_CHANNEL1, {132}, {0x09, 0x89}},
    {KVX3_WgtFrameSync2, KVX3WidgetType_FrameSync, KVX3_CHANNEL2, {131}, {0x0A, 0x8A}},
    {KVX3_WgtSDIIn1, KVX3WidgetType_SDIIn, KVX3_CHANNEL1, {}, {0x01}},
    {KVX3_WgtSDIIn2, KVX3WidgetType_SDIIn, KVX3_CHANNEL2, {}, {0x02}},
    {KVX3_Wgt3GSDIIn1, KVX3WidgetType_SDIIn3G, KVX3_CHANNEL1, {}, {0x01, 0x1E}},
    {KVX3_Wgt3GSDIIn2, KVX3WidgetType_SDIIn3G, KVX3_CHANNEL2, {}, {0x02, 0x1F}},
    {KVX3_Wgt3GSDIIn3, KVX3WidgetType_SDIIn3G, KVX3_CHANNEL3, {}, {0x30, 0x32}},
    {KVX3_Wgt3GSDIIn4, KVX3WidgetType_SDIIn3G, KVX3_CHANNEL4, {}, {0x31, 0x33}},
    {KVX3_WgtSDIOut1, KVX3WidgetType_SDIOut, KVX3_CHANNEL1, {45}, {}},
    {KVX3_WgtSDIOut2, KVX3WidgetType_SDIOut, KVX3_CHANNEL2, {47}, {}},
    {KVX3_WgtSDIOut3, KVX3WidgetType_SDIOut, KVX3_CHANNEL3, {49}, {}},
    {KVX3_WgtSDIOut4, KVX3WidgetType_SDIOut, KVX3_CHANNEL4, {51}, {}},
    {KVX3_Wgt3GSDIOut1, KVX3WidgetType_SDIOut3G, KVX3_CHANNEL1, {45, 46}, {}},
    {KVX3_Wgt3GSDIOut2, KVX3WidgetType_SDIOut3G, KVX3_CHANNEL2, {47, 48}, {}},
    {KVX3_Wgt3GSDIOut3, KVX3WidgetType_SDIOut3G, KVX3_CHANNEL3, {49, 50}, {}},
    {KVX3_Wgt3GSDIOut4, KVX3WidgetType_SDIOut3G, KVX3_CHANNEL4, {51, 52}, {}},
    {KVX3_WgtDualLinkIn1, KVX3WidgetType_DualLinkV1In, KVX3_CHANNEL1, {}, {}},
    {KVX3_WgtDualLinkV2In1, KVX3WidgetType_DualLinkV2In, KVX3_CHANNEL1, {61, 62}, {0x83}},
    {KVX3_WgtDualLinkV2In2, KVX3WidgetType_DualLinkV2In, KVX3_CHANNEL2, {63, 64}, {0xA8}},
    {KVX3_WgtDualLinkOut1, KVX3WidgetType_DualLinkV1Out, KVX3_CHANNEL1, {}, {}},
    {KVX3_WgtDualLinkOut2, KVX3WidgetType_DualLinkV1Out, KVX3_CHANNEL2, {}, {}},
    {KVX3_WgtDualLinkV2Out1, KVX3WidgetType_DualLinkV2Out, KVX3_CHANNEL1, {77}, {0x0B, 0x26}},
    {KVX3_WgtDualLinkV2Out2, KVX3WidgetType_DualLinkV2Out, KVX3_CHANNEL2, {78}, {0x1C, 0x27}},
    {KVX3_WgtAnalogIn1, KVX3WidgetType_AnalogIn, KVX3_CHANNEL1, {}, {0x16}},
    {KVX3_WgtAnalogOut1, KVX3WidgetType_AnalogOut, KVX3_CHANNEL1, {117}, {}},
    {KVX3_WgtAnalogCompositeOut1, KVX3WidgetType_AnalogCompositeOut, KVX3_CHANNEL1, {119}, {}},
    {KVX3_WgtHDMIIn1, KVX3WidgetType_HDMIInV1, KVX3_CHANNEL1, {}, {0x17}},
    {KVX3_WgtHDMIOut1, KVX3WidgetType_HDMIOutV1, KVX3_CHANNEL1, {101}, {}},
    {KVX3_WgtUpDownConverter1, KVX3WidgetType_UpDownConverter, KVX3_CHANNEL1, {129}, {0x06}},
    {KVX3_WgtUpDownConverter2, KVX3WidgetType_UpDownConverter, KVX3_CHANNEL1, {}, {}},
    {KVX3_WgtMixer1, KVX3WidgetType_Mixer, KVX3_CHANNEL1, {85, 86, 87, 88}, {0x12, 0x13, 0x92}},
    {KVX3_WgtCompression1, KVX3WidgetType_Compression, KVX3_CHANNEL1, {128}, {0x07}},
    {KVX3_WgtProcAmp1, KVX3WidgetType_ProcAmp, KVX3_CHANNEL1, {}, {}},
    {KVX3_WgtWaterMarker1, KVX3WidgetType_WaterMarker, KVX3_CHANNEL1, {124}, {}},
    {KVX3_WgtWaterMarker2, KVX3WidgetType_WaterMarker, KVX3_CHANNEL2, {125}, {}},
    {KVX3_WgtIICT1, KVX3WidgetType_IICT, KVX3_CHANNEL1, {}, {0x95}},
    {KVX3_WgtIICT2, KVX3WidgetType_IICT, KVX3_CHANNEL2, {}, {0x9B}},
    {KVX3_WgtTestPattern1, KVX3WidgetType_TestPattern, KVX3_CHANNEL1, {}, {0x1D}},
    {KVX3_WgtGenLock, KVX3WidgetType_GenLock, KVX3_CHANNEL1, {}, {}},
    {KVX3_WgtDCIMixer1, KVX3WidgetType_DCIMixer, KVX3_CHANNEL1, {}, {}},
    {KVX3_WgtMixer2, KVX3WidgetType_Mixer, KVX3_CHANNEL2, {89, 90, 91, 92}, {0x20, 0x21}},
    {KVX3_WgtStereoCompressor, KVX3WidgetType_StereoCompressor, KVX3_CHANNEL1, {120, 121}, {0x23}},
    {KVX3_WgtLUT3, KVX3WidgetType_LUT, KVX3_CHANNEL3, {35}, {0xA9}},
    {KVX3_WgtLUT4, KVX3WidgetType_LUT, KVX3_CHANNEL4, {36}, {0xAA}},
    {KVX3_WgtDualLinkV2In3, KVX3WidgetType_DualLinkV2In, KVX3_CHANNEL3, {65, 66}, {0xB4}},
    {KVX3_WgtDualLinkV2In4, KVX3WidgetType_DualLinkV2In, KVX3_CHANNEL4, {67, 68}, {0xB5}},
    {KVX3_WgtDualLinkV2Out3, KVX3WidgetType_DualLinkV2Out, KVX3_CHANNEL3, {79}, {0x36, 0x37}},
    {KVX3_WgtDualLinkV2Out4, KVX3WidgetType_DualLinkV2Out, KVX3_CHANNEL4, {80}, {0x38, 0x39}},
    {KVX3_WgtCSC3, KVX3WidgetType_CSC, KVX3_CHANNEL3, {21, 22}, {0x3A, 0x3B, 0xBA}},
    {KVX3_WgtCSC4, KVX3WidgetType_CSC, KVX3_CHANNEL4, {23, 24}, {0x3C, 0x3D, 0xBC}},
    {KVX3_WgtHDMIIn1v2, KVX3WidgetType_HDMIInV2, KVX3_CHANNEL1, {}, {0x17}},
    {KVX3_WgtHDMIOut1v2, KVX3WidgetType_HDMIOutV2, KVX3_CHANNEL1, {101, 102, 103, 104}, {}},
    {KVX3_WgtSDIMonOut1, KVX3WidgetType_SDIMonOut, KVX3_CHANNEL5, {53, 54}, {}},
    {KVX3_WgtCSC5, KVX3WidgetType_CSC, KVX3_CHANNEL5, {25, 26}, {0x2C, 0x2D, 0xAC}},
    {KVX3_WgtLUT5, KVX3WidgetType_LUT, KVX3_CHANNEL5, {37}, {0xAB}},
    {KVX3_WgtDualLinkV2Out5, KVX3WidgetType_DualLinkV2Out, KVX3_CHANNEL5, {81}, {0x3E, 0x3F}},
    {KVX3_Wgt4KDownConverter, KVX3WidgetType_4KDownConverter, KVX3_CHANNEL1, {105, 106, 107, 108}, {0x44, 0xC4}},
    {KVX3_Wgt3GSDIIn5, KVX3WidgetType_SDIIn3G, KVX3_CHANNEL5, {}, {0x45, 0x47}},
    {KVX3_Wgt3GSDIIn6, KVX3WidgetType_SDIIn3G, KVX3_CHANNEL6, {}, {0x46, 0x48}},
    {KVX3_Wgt3GSDIIn7, KVX3WidgetType_SDIIn3G, KVX3_CHANNEL7, {}, {0x49, 0x4B}},
    {KVX3_Wgt3GSDIIn8, KVX3WidgetType_SDIIn3G, KVX3_CHANNEL8, {}, {0x4A, 0x4C}},
    {KVX3_Wgt3GSDIOut5, KVX3WidgetType_SDIOut3G, KVX3_CHANNEL5, {53, 54}, {}},
    {KVX3_Wgt3GSDIOut6, KVX3WidgetType_SDIOut3G, KVX3_CHANNEL6, {55, 56}, {}},
    {KVX3_Wgt3GSDIOut7, KVX3WidgetType_SDIOut3G, KVX3_CHANNEL7, {57, 58}, {}},
    {KVX3_Wgt3GSDIOut8, KVX3WidgetType_SDIOut3G, KVX3_CHANNEL8, {59, 60}, {}},
    {KVX3_WgtDualLinkV2In5, KVX3WidgetType_DualLinkV2In, KVX3_CHANNEL5, {69, 70}, {0xCD}},
    {KVX3_WgtDualLinkV2In6, KVX3WidgetType_DualLinkV2In, KVX3_CHANNEL6, {71, 72}, {0xCE}},
    {KVX3_WgtDualLinkV2In7, KVX3WidgetType_DualLinkV2In, KVX3_CHANNEL7, {73, 74}, {0xCF}},
    {KVX3_WgtDualLinkV2In8, KVX3WidgetType_DualLinkV2In, KVX3_CHANNEL8, {75, 76}, {0xD0}},
    {KVX3_WgtDualLinkV2Out6, KVX3WidgetType_DualLinkV2Out, KVX3_CHANNEL6, {82}, {0x62, 0x63}},
    {KVX3_WgtDualLinkV2Out7, KVX3WidgetType_DualLinkV2Out, KVX3_CHANNEL7, {83}, {0x64, 0x65}},
    {KVX3_WgtDualLinkV2Out8, KVX3WidgetType_DualLinkV2Out, KVX3_CHANNEL8, {84}, {0x66, 0x67}},
    {KVX3_WgtCSC6, KVX3WidgetType_CSC, KVX3_CHANNEL6, {27, 28}, {0x59, 0x5A, 0xD9}},
    {KVX3_WgtCSC7, KVX3WidgetType_CSC, KVX3_CHANNEL7, {29, 30}, {0x5B, 0x5C, 0xDB}},
    {KVX3_WgtCSC8, KVX3WidgetType_CSC, KVX3_CHANNEL8, {31, 32}, {0x5D, 0x5E, 0xDD}},
    {KVX3_WgtLUT6, KVX3WidgetType_LUT, KVX3_CHANNEL6, {38}, {0xDF}},
    {KVX3_WgtLUT7, KVX3WidgetType_LUT, KVX3_CHANNEL7, {39}, {0xE0}},
    {KVX3_WgtLUT8, KVX3WidgetType_LUT, KVX3_CHANNEL8, {40}, {0xE1}},
    {KVX3_WgtMixer3, KVX3WidgetType_Mixer, KVX3_CHANNEL3, {93, 94, 95, 96}, {0x55, 0x56}},
    {KVX3_WgtMixer4, KVX3WidgetType_Mixer, KVX3_CHANNEL4, {97, 98, 99, 100}, {0x57, 0x58}},
    {KVX3_WgtFrameBuffer5, KVX3WidgetType_FrameStore, KVX3_CHANNEL5, {9, 10}, {0x51, 0x74, 0xD1, 0xF4}},
    {KVX3_WgtFrameBuffer6, KVX3WidgetType_FrameStore, KVX3_CHANNEL6, {11, 12}, {0x52, 0x75, 0xD2, 0xF5}},
    {KVX3_WgtFrameBuffer7, KVX3WidgetType_FrameStore, KVX3_CHANNEL7, {13, 14}, {0x53, 0x76, 0xD3, 0xF6}},
    {KVX3_WgtFrameBuffer8, KVX3WidgetType_FrameStore, KVX3_CHANNEL8, {15, 16}, {0x54, 0x77, 0xD4, 0xF7}},
    {KVX3_WgtHDMIIn1v3, KVX3WidgetType_HDMIInV3, KVX3_CHANNEL1, {}, {0x17, 0x41, 0x42, 0x43, 0x97, 0xC1, 0xC2, 0xC3}},
    {KVX3_WgtHDMIOut1v3, KVX3WidgetType_HDMIOutV3, KVX3_CHANNEL1, {101, 102, 103, 104}, {}},
    {KVX3_Wgt425Mux1, KVX3WidgetType_SMPTE425Mux, KVX3_CHANNEL1, {109, 110}, {0x68, 0x69, 0xE8, 0xE9}},
    {KVX3_Wgt425Mux2, KVX3WidgetType_SMPTE425Mux, KVX3_CHANNEL2, {111, 112}, {0x6A, 0x6B, 0xEA, 0xEB}},
    {KVX3_Wgt425Mux3, KVX3WidgetType_SMPTE425Mux, KVX3_CHANNEL3, {113, 114}, {0x6C, 0x6D, 0xEC, 0xED}},
    {KVX3_Wgt425Mux4, KVX3WidgetType_SMPTE425Mux, KVX3_CHANNEL4, {115, 116}, {0x6E, 0x6F, 0xEE, 0xEF}},
    {KVX3_Wgt12GSDIIn1, KVX3WidgetType_SDIIn12G, KVX3_CHANNEL1, {}, {0x01, 0x1E}},
    {KVX3_Wgt12GSDIIn2, KVX3WidgetType_SDIIn12G, KVX3_CHANNEL2, {}, {0x02, 0x1F}},
    {KVX3_Wgt12GSDIIn3, KVX3WidgetType_SDIIn12G, KVX3_CHANNEL3, {}, {0x30, 0x32}},
    {KVX3_Wgt12GSDIIn4, KVX3WidgetType_SDIIn12G, KVX3_CHANNEL4, {}, {0x31, 0x33}},
    {KVX3_Wgt12GSDIOut1, KVX3WidgetType_SDIOut12G, KVX3_CHANNEL1, {45, 46}, {}},
    {KVX3_Wgt12GSDIOut2, KVX3WidgetType_SDIOut12G, KVX3_CHANNEL2, {47, 48}, {}},
    {KVX3_Wgt12GSDIOut3, KVX3WidgetType_SDIOut12G, KVX3_CHANNEL3, {49, 50}, {}},
    {KVX3_Wgt12GSDIOut4, KVX3WidgetType_SDIOut12G, KVX3_CHANNEL4, {51, 52}, {}},
    {KVX3_WgtHDMIIn1v4, KVX3WidgetType_HDMIInV4, KVX3_CHANNEL1, {}, {0x17, 0x41, 0x42, 0x43, 0x97, 0xC1, 0xC2, 0xC3}},
    {KVX3_WgtHDMIIn2v4, KVX3WidgetType_HDMIInV4, KVX3_CHANNEL2, {}, {0x78, 0x79, 0x7A, 0x7B, 0xF8, 0xF9, 0xFA, 0xFB}},
    {KVX3_WgtHDMIIn3v4, KVX3WidgetType_HDMIInV4, KVX3_CHANNEL3, {}, {0x7C, 0xFC}},
    {KVX3_WgtHDMIIn4v4, KVX3WidgetType_HDMIInV4, KVX3_CHANNEL4, {}, {0x7D, 0xFD}},
    {KVX3_WgtHDMIOut1v4, KVX3WidgetType_HDMIOutV4, KVX3_CHANNEL1, {101, 102, 103, 104}, {}},
    {KVX3_WgtHDMIOut1v5, KVX3WidgetType_HDMIOutV5, KVX3_CHANNEL1, {101}, {}},
    {KVX3_WgtMultiLinkOut1, KVX3WidgetType_MultiLinkOut, KVX3_CHANNEL1, {41, 42}, {0x14, 0x15, 0x18, 0x19}},
    {KVX3_Wgt3DLUT1, KVX3WidgetType_LUT3D, KVX3_CHANNEL1, {118}, {0x40, 0xC0}},
    {KVX3_WgtMultiLinkOut2, KVX3WidgetType_MultiLinkOut, KVX3_CHANNEL2, {43, 44}, {0x1A, 0x1B, 0x2E, 0x2F}},
    {KVX3_WgtVE1, KVX3WidgetType_VE, KVX3_CHANNEL1, {127}, {0xA2}},
};
// Relies on widget IDs running from 0 without gaps and KVX3_WgtNone following the last one, so
// that its value is the number of widgets. Adding an ID without a row, or a row without an ID,
// then stops the build. It compares counts only: two rows in the wrong order, or one widget
// entered twice in place of another, still pass.
static_assert(sizeof(kWidgetRows) / sizeof(kWidgetRows[0]) == KVX3_WgtNone, "a row per widget");

// The second enumerator of input 101 is a key of its own.
constexpr XptAlias kInputExtraEnumeratorKeys[] = {{"kvx3_xpthdmioutq1input", 101}};

// Inputs that take only RGB, only YUV, or a key signal.
constexpr uint32_t kRGBOnlyInputs[] = {33, 34, 35, 36, 37, 38, 39, 40,
                                       77, 78, 79, 80, 81, 82, 83, 84};
// Holds the mixer inputs, the dual-link inputs 61 to 76, the converter and the two analog outputs.
// It shares no entry with the RGB list, but it overlaps the key list: 85 is both YUV-only and a
// key input. An input in neither colour list, such as frame buffer input 1, has no restriction
// recorded, so a false answer from one question does not imply a true one from the other.
constexpr uint32_t kYUVOnlyInputs[] = {85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96,
                                       97, 98, 99, 100, 61, 62, 63, 64, 65, 66, 67, 68,
                                       69, 70, 71, 72, 73, 74, 75, 76, 129, 117, 119};
// The position of the key differs by widget. In a CSC it follows the video input (17 video, 18
// key), giving the even numbers 18 to 32; in a mixer it precedes it (85 background key, 86
// background), giving the odd numbers 85 to 99. Deriving a key input by adding 1 to the video
// input therefore works for a CSC but not for a mixer.
constexpr uint32_t kKeyInputs[] = {18, 20, 22, 24, 26, 28, 30, 32, 85,
                                   87, 89, 91, 93, 95, 97, 99, 130};

// Widget-type classes.
constexpr KVX3WidgetType kSDITypes[] = {
    KVX3WidgetType_SDIIn,     KVX3WidgetType_SDIIn3G,  KVX3WidgetType_SDIOut,
    KVX3WidgetType_SDIOut3G,  KVX3WidgetType_SDIMonOut, KVX3WidgetType_SDIIn12G,
    KVX3WidgetType_SDIOut12G};
// Means exactly 3G, not 3G or faster: the 12G types are absent, so code that wants either must ask
// both questions. The monitor output is left out as well, although it has the same two inputs as
// 3G output 5.
constexpr KVX3WidgetType k3GSDITypes[] = {KVX3WidgetType_SDIIn3G, KVX3WidgetType_SDIOut3G};
// The type is what separates these widgets from their 3G counterparts, because the crosspoints are
// the same: KVX3_Wgt12GSDIIn1 and KVX3_Wgt3GSDIIn1 both drive 0x01 and 0x1E.
constexpr KVX3WidgetType k12GSDITypes[] = {KVX3WidgetType_SDIIn12G, KVX3WidgetType_SDIOut12G};
// Together with the output list below, this splits kSDITypes without overlap, three types here and
// four there. A new SDI type belongs in the general list and in exactly one of the two.
constexpr KVX3WidgetType kSDIInTypes[] = {KVX3WidgetType_SDIIn, KVX3WidgetType_SDIIn3G,
                                          KVX3WidgetType_SDIIn12G};
// The monitor output counts as an SDI output. A query for the widgets on input 53 finds both
// KVX3_WgtSDIMonOut1 and KVX3_Wgt3GSDIOut5, and both pass this test, so it cannot be used to
// choose between them.
constexpr KVX3WidgetType kSDIOutTypes[] = {KVX3WidgetType_SDIOut, KVX3WidgetType_SDIOut3G,
                                           KVX3WidgetType_SDIOut12G, KVX3WidgetType_SDIMonOut};
// Covers both generations, which differ in the widget table: the V1 rows have no crosspoints at
// all, while the V2 rows have both inputs and outputs. Belonging to this class is thus no promise
// that there is anything to route.
constexpr KVX3WidgetType kDualLinkTypes[] = {
    KVX3WidgetType_DualLinkV1In, KVX3WidgetType_DualLinkV2In, KVX3WidgetType_DualLinkV1Out,
    KVX3WidgetType_DualLinkV2Out};
// "In" is the direction of the link, not of the crosspoints. KVX3_WgtDualLinkV2In1 takes two
// matrix inputs, 61 and 62, and drives the single output 0x83.
constexpr KVX3WidgetType kDualLinkInTypes[] = {KVX3WidgetType_DualLinkV1In,
                                               KVX3WidgetType_DualLinkV2In};
// The mirror image of the inputs: KVX3_WgtDualLinkV2Out1 takes one matrix input, 77, which is on
// the RGB-only list, and drives two outputs, 0x0B and 0x26.
constexpr KVX3WidgetType kDualLinkOutTypes[] = {KVX3WidgetType_DualLinkV1Out,
                                                KVX3WidgetType_DualLinkV2Out};
// The union of the two lists that follow, four input and five output generations. Nothing in this
// header checks that they agree, so a new generation has to be added both here and in the list for
// its direction.
constexpr KVX3WidgetType kHDMITypes[] = {
    KVX3WidgetType_HDMIInV1,  KVX3WidgetType_HDMIInV2,  KVX3WidgetType_HDMIInV3,
    KVX3WidgetType_HDMIInV4,  KVX3WidgetType_HDMIOutV1, KVX3WidgetType_HDMIOutV2,
    KVX3WidgetType_HDMIOutV3, KVX3WidgetType_HDMIOutV4, KVX3WidgetType_HDMIOutV5};
// Membership says nothing about the number of outputs: the V1 and V2 rows drive only 0x17, the V3
// row drives eight, and the V4 rows drive eight on channels 1 and 2 but two on channels 3 and 4.
// Ask for the widget's outputs rather than inferring them from the class.
constexpr KVX3WidgetType kHDMIInTypes[] = {KVX3WidgetType_HDMIInV1, KVX3WidgetType_HDMIInV2,
                                           KVX3WidgetType_HDMIInV3, KVX3WidgetType_HDMIInV4};
// The generations do not grow steadily: V1 and V5 take the single input 101, while V2, V3 and V4
// take the four quadrant inputs 101 to 104. Code that routes quadrants must look at the widget's
// inputs, since a later version does not imply more of them.
constexpr KVX3WidgetType kHDMIOutTypes[] = {
    KVX3WidgetType_HDMIOutV1, KVX3WidgetType_HDMIOutV2, KVX3WidgetType_HDMIOutV3,
    KVX3WidgetType_HDMIOutV4, KVX3WidgetType_HDMIOutV5};

} // namespace kvx3routing

#endif // KVX3ROUTINGTABLES_H
