// Rows of the HDMI registers, the SDI receivers' error checks, the colour-space converters
// and the LUTs.
#include "kvx3registerrows.h"

namespace kvx3rows {
namespace {

// HDMI input cores of the first kind (the first and second input blocks).
constexpr KVX3RegOffset kHDMIIn4Offsets[] = {
    {0, "reg_hdmiin4_videocontrol", Default, RW},
    {1, "reg_hdmiin4_videodetect0", Default, RW},
    {2, "reg_hdmiin4_videodetect1", Default, RW},
    {3, "reg_hdmiin4_videodetect2", Default, RW},
    {4, "reg_hdmiin4_videodetect3", Default, RW},
    {5, "reg_hdmiin4_videodetect4", Default, RW},
    {6, "reg_hdmiin4_videodetect5", Default, RW},
    {7, "reg_hdmiin4_videodetect6", Default, RW},
    {8, "reg_hdmiin4_videodetect7", Default, RW},
    {9, "reg_hdmiin4_auxcontrol", Default, RW},
    {10, "reg_hdmiin4_receiverstatus", Default, RW},
    {11, "reg_hdmiin4_auxpacketignore0", Default, RW},
    {12, "reg_hdmiin4_auxpacketignore1", Default, RW},
    {13, "reg_hdmiin4_auxpacketignore2", Default, RW},
    {14, "reg_hdmiin4_auxpacketignore3", Default, RW},
    {15, "reg_hdmiin4_redrivercontrol", Default, RW},
    {16, "reg_hdmiin4_refclockfrequency", Default, RW},
    {17, "reg_hdmiin4_tmdsclockfrequency", Default, RW},
    {18, "reg_hdmiin4_rxclockfrequency", Default, RW},
    {19, "reg_hdmiin4_rxoversampling", Default, RW},
    {20, "reg_hdmiin4_output_config", Default, RW},
    {21, "reg_hdmiin4_input_status", Default, RW},
    {22, "reg_hdmiin4_control", Default, RW},
    {30, "reg_hdmiin4_croplocation", Default, RW},
    {31, "reg_hdmiin4_pixelcontrol", Default, RW},
};

// HDMI input cores of the second kind (the third and fourth input blocks).
constexpr KVX3RegOffset kHDMIInOffsets[] = {
    {0, "reg_hdmiin_i2c_control", Default, RW},
    {1, "reg_hdmiin_i2c_data", Default, RW},
    {2, "reg_hdmiin_video_setup", Default, RW},
    {3, "reg_hdmiin_hsync_duration", Default, RW},
    {4, "reg_hdmiin_h_active", Default, RW},
    {5, "reg_hdmiin_vsync_duration_fld1", Default, RW},
    {6, "reg_hdmiin_vsync_duration_fld2", Default, RW},
    {7, "reg_hdmiin_v_active_fld1", Default, RW},
    {8, "reg_hdmiin_v_active_fld2", Default, RW},
    {9, "reg_hdmiin_video_status", Default, RW},
    {10, "reg_hdmiin_horizontal_data", Default, RW},
    {11, "reg_hdmiin_hblank_data0", Default, RW},
    {12, "reg_hdmiin_hblank_data1", Default, RW},
    {13, "reg_hdmiin_vertical_data_fld1", Default, RW},
    {14, "reg_hdmiin_vertical_data_fld2", Default, RW},
    {15, "reg_hdmiin_color_depth", Default, RW},
    {18, "reg_hdmiin_output_config", Default, RW},
    {19, "reg_hdmiin_input_status", Default, RW},
    {20, "reg_hdmiin_control", Default, RW},
};

// Each number is added to the block's first register, 7488 in kHDMIRows, so reg_hdmiout4_audio_n
// at 24 is register 7512. Offsets 10, 12 to 14 and 25 to 29 have no entry here and so get no row
// from this table. Keep the offsets explicit when adding entries, since position in the array does
// not give the address.
constexpr KVX3RegOffset kHDMIOutOffsets[] = {
    {0, "reg_hdmiout4_videocontrol", Default, RW},
    {1, "reg_hdmiout4_videosetup0", Default, RW},
    {2, "reg_hdmiout4_videosetup1", Default, RW},
    {3, "reg_hdmiout4_videosetup2", Default, RW},
    {4, "reg_hdmiout4_videosetup3", Default, RW},
    {5, "reg_hdmiout4_videosetup4", Default, RW},
    {6, "reg_hdmiout4_videosetup5", Default, RW},
    {7, "reg_hdmiout4_videosetup6", Default, RW},
    {8, "reg_hdmiout4_videosetup7", Default, RW},
    {9, "reg_hdmiout4_auxcontrol", Default, RW},
    {11, "reg_hdmiout4_audiocontrol", Default, RW},
    {15, "reg_hdmiout4_redrivercontrol", Default, RW},
    {16, "reg_hdmiout4_refclockfrequency", Default, RW},
    {17, "reg_hdmiout4_tmdsclockfrequency", Default, RW},
    {18, "reg_hdmiout4_txclockfrequency", Default, RW},
    {19, "reg_hdmiout4_fpllclockfrequency", Default, RW},
    {20, "reg_hdmiout4_audio_cts1", Default, RW},
    {21, "reg_hdmiout4_audio_cts2", Default, RW},
    {22, "reg_hdmiout4_audio_cts3", Default, RW},
    {23, "reg_hdmiout4_audio_cts4", Default, RW},
    {24, "reg_hdmiout4_audio_n", Default, RW},
    {30, "reg_hdmiout4_croplocation", Default, RW},
    {31, "reg_hdmiout4_pixelcontrol", Default, RW},
    {32, "reg_hdmiout4_i2ccontrol", Default, RW},
    {33, "reg_hdmiout4_i2cedid", Default, RW},
};

// Counts here must fit the neighbouring registers. The six numbered registers from 330 run to 335,
// just below the control register 336, and the seventeen from 359 run to 375, just below LUT
// control register 376 in kCSCRows. The block series step by their stride: 7424 and 9472 for the
// first kind of input, 11264 and 12288 for the second. The output block starts at 7488, past
// offset 31 of the first input block at 7455.
constexpr KVX3RegRow kHDMIRows[] = {
    Reg(125, DecodeHDMIOutputControl, RW, HDMI, Output, Ch1),
    Reg(126, DecodeHDMIInputStatus, RW, HDMI, Input, Ch1),
    Reg(127, DecodeHDMIInputControl, RW, HDMI, Input, Ch1),
    Series(330, "", Numbered(6, 1, 0, -1), DecodeHDMIOutHDRPrimary, RW, HDMI, Output, HDR),
    Reg(336, DecodeHDMIOutHDRControl, RW, HDMI, Output, HDR),
    Series(5952, "", Numbered(4, 1, 0, -1, "", KVX3RegSeriesMode::RowsOnly), DecodeHDMIOutMRControl,
           RW, HDMI, Output, Ch1),
    Series(359, "", Numbered(17, 1, 0, -1, "", KVX3RegSeriesMode::RowsOnly), Default, RW, HDMI,
           Input),
    // Input blocks 1 and 2 share their names, as do blocks 3 and 4.
    Series(7424, "", Blocks(2, 2048, kHDMIIn4Offsets, 1, -1, true), Default, RW, HDMI, Input, ChN),
    Series(11264, "", Blocks(2, 1024, kHDMIInOffsets, 3, -1, true), Default, RW, HDMI, Input, ChN),
    Series(7488, "", Blocks(1, 0, kHDMIOutOffsets, 1, -1, true), Default, RW, HDMI, Output, ChN),
};

// Offsets inside one receiver's group of eight registers. Receiver 3, channel index 2, has its CRC
// count at 2048 + 2 * 8 + 1 = 2065. The card's getters split these words: the status word holds
// the unlock count in its low half, with lock at bit 16 and TRS error at bit 24, while the CRC
// word holds count A in the low half and count B in the high half. The two reference counts are
// read-only, unlike the frame counts before them.
constexpr KVX3RegOffset kSDIErrorOffsets[] = {
    {0, "Status", DecodeSDIErrorStatus, RW},
    {1, "CRCErrorCount", DecodeSDIErrorCount, RW},
    {2, "FrameCountLow", Default, RW},
    {3, "FrameCountHigh", Default, RW},
    {4, "FrameRefCountLow", Default, RO},
    {5, "FrameRefCountHigh", Default, RO},
};

// Eight blocks of eight registers fill 2048 to 2111, which is why the two shared clock registers
// can sit at 2112 and 2113. A larger stride or another block would run into them. Offsets 6 and 7
// of a block have no row.
constexpr KVX3RegRow kSDIErrorRows[] = {
    Series(2048, "kRegRXSDI", Blocks(8, 8, kSDIErrorOffsets, 1, 0, false), Default, RW, SDIError,
           ChN, Input),
    Named(2112, "kRegRXSDIFreeRunningClockLow", Default, RO, SDIError),
    Named(2113, "kRegRXSDIFreeRunningClockHigh", Default, RO, SDIError),
};

// Offsets within one converter's 64-register block, of which the first 17 are described. KeyGain
// of the second converter is at 5120 + 64 + 16 = 5200. The decoder follows the kind of value, not
// the position: KeyGain is decoded like a matrix coefficient, and KeyClipOffset like the input and
// output offsets.
constexpr KVX3RegOffset kEnhancedCSCOffsets[] = {
    {0, "Mode", DecodeEnhancedCSCMode, RW},
    {1, "InOffset0_1", DecodeEnhancedCSCOffset, RW},
    {2, "InOffset2", DecodeEnhancedCSCOffset, RW},
    {3, "CoeffA0", DecodeEnhancedCSCCoefficient, RW},
    {4, "CoeffA1", DecodeEnhancedCSCCoefficient, RW},
    {5, "CoeffA2", DecodeEnhancedCSCCoefficient, RW},
    {6, "CoeffB0", DecodeEnhancedCSCCoefficient, RW},
    {7, "CoeffB1", DecodeEnhancedCSCCoefficient, RW},
    {8, "CoeffB2", DecodeEnhancedCSCCoefficient, RW},
    {9, "CoeffC0", DecodeEnhancedCSCCoefficient, RW},
    {10, "CoeffC1", DecodeEnhancedCSCCoefficient, RW},
    {11, "CoeffC2", DecodeEnhancedCSCCoefficient, RW},
    {12, "OutOffsetA_B", DecodeEnhancedCSCOffset, RW},
    {13, "OutOffsetC", DecodeEnhancedCSCOffset, RW},
    {14, "KeyMode", DecodeEnhancedCSCKeyMode, RW},
    {15, "KeyClipOffset", DecodeEnhancedCSCOffset, RW},
    {16, "KeyGain", DecodeEnhancedCSCCoefficient, RW},
};

// Expands to five rows with no trailing comma, so each use in the table supplies its own. The
// first two registers go to DecodeCSCoeff1234 and the other three to DecodeCSCoeff567890, so
// swapping arguments would attach the wrong decoder without a compile error.
#define KVX3_CSC_COEFFICIENT_ROWS(r12, r34, r56, r78, r910, ch)                                    \
    Reg(r12, DecodeCSCoeff1234, RW, CSC, ch), Reg(r34, DecodeCSCoeff1234, RW, CSC, ch),             \
        Reg(r56, DecodeCSCoeff567890, RW, CSC, ch), Reg(r78, DecodeCSCoeff567890, RW, CSC, ch),     \
        Reg(r910, DecodeCSCoeff567890, RW, CSC, ch)

// The plain converters' registers lie in scattered runs, such as 142 to 151 for two converters but
// 347 to 351 for one, so they are spelled out instead of derived from a stride. Lockstep(3) covers
// the three LUT series after it, which must stay adjacent and equally long: the order is 512,
// 1024, 1536, then 513, 1025, 1537. Together they fill 512 to 2047, ending just below the SDI
// error registers.
constexpr KVX3RegRow kCSCRows[] = {
    Series(5120, "kRegEnhancedCSC", Blocks(8, 64, kEnhancedCSCOffsets, 1, 0, false), Default, RW,
           CSC, ChN),
    // The five coefficient registers of each plain converter
    KVX3_CSC_COEFFICIENT_ROWS(142, 143, 144, 145, 146, Ch1),
    KVX3_CSC_COEFFICIENT_ROWS(147, 148, 149, 150, 151, Ch2),
    KVX3_CSC_COEFFICIENT_ROWS(291, 292, 293, 294, 295, Ch3),
    KVX3_CSC_COEFFICIENT_ROWS(296, 297, 298, 299, 300, Ch4),
    KVX3_CSC_COEFFICIENT_ROWS(347, 348, 349, 350, 351, Ch5),
    KVX3_CSC_COEFFICIENT_ROWS(460, 461, 462, 463, 464, Ch6),
    KVX3_CSC_COEFFICIENT_ROWS(465, 466, 467, 468, 469, Ch7),
    KVX3_CSC_COEFFICIENT_ROWS(470, 471, 472, 473, 474, Ch8),
    // LUT control
    Reg(68, DecodeLUTV1ControlReg, RW, LUT),
    Reg(69, DecodeLUTV1ControlReg, RW, LUT),
    Reg(376, DecodeLUTV2ControlReg, RW, LUT),
    // LUT tables: red, green and blue entry j one after the other
    Lockstep(3),
    Series(512, "kRegLUTRed", Numbered(512, 1, 0, 3), DecodeLUT, RW, LUT),
    Series(1024, "kRegLUTGreen", Numbered(512, 1, 0, 3), DecodeLUT, RW, LUT),
    Series(1536, "kRegLUTBlue", Numbered(512, 1, 0, 3), DecodeLUT, RW, LUT),
};

#undef KVX3_CSC_COEFFICIENT_ROWS

} // namespace
} // namespace kvx3rows

// These definitions stand outside the unnamed namespace that holds the arrays, which other source
// files cannot name. The arrays have static storage, so they last as long as the program.
const KVX3RegRowTable kKVX3HDMIRegRows = kvx3rows::Table(kvx3rows::kHDMIRows);
const KVX3RegRowTable kKVX3SDIErrorRegRows = kvx3rows::Table(kvx3rows::kSDIErrorRows);
const KVX3RegRowTable kKVX3CSCRegRows = kvx3rows::Table(kvx3rows::kCSCRows);
