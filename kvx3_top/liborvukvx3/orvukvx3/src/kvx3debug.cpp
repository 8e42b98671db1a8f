// Source spellings of enumerators and registers.
#include "kvx3debug.h"

#include "kvx3utilsenumtext.h"

namespace {

// Each row carries its own id, so rows are found by value and their order does not have to follow
// the enum. The second column is the source spelling, the third a short label. The "Unknown" label
// belongs to DEVICE_ID_NOTFOUND alone; when the lookup yields no row, the text is empty instead.
const KVX3EnumText kDeviceSpellings[] = {
    {DEVICE_ID_TAVO_3DLUT, "DEVICE_ID_TAVO_3DLUT", "TAVO_3DLUT"},
    {DEVICE_ID_TAVO_VE1, "DEVICE_ID_TAVO_VE1", "TAVO_VE1"},
    {DEVICE_ID_TAVO_VE2, "DEVICE_ID_TAVO_VE2", "TAVO_VE2"},
    {DEVICE_ID_TAVO_VE3, "DEVICE_ID_TAVO_VE3", "TAVO_VE3"},
    {DEVICE_ID_TAVO_VE4, "DEVICE_ID_TAVO_VE4", "TAVO_VE4"},
    {DEVICE_ID_TAVO_VE5, "DEVICE_ID_TAVO_VE5", "TAVO_VE5"},
    {DEVICE_ID_TAVO_VE6, "DEVICE_ID_TAVO_VE6", "TAVO_VE6"},
    {DEVICE_ID_TAVO_VE7, "DEVICE_ID_TAVO_VE7", "TAVO_VE7"},
    {DEVICE_ID_TAVO_DIAGS, "DEVICE_ID_TAVO_DIAGS", "TAVO_DIAGS"},
    {DEVICE_ID_PEXA5_3DLUT, "DEVICE_ID_PEXA5_3DLUT", "Pexa5_3DLUT"},
    {DEVICE_ID_PEXA5_VE1, "DEVICE_ID_PEXA5_VE1", "Pexa5_VE1"},
    {DEVICE_ID_PEXA5_VE2, "DEVICE_ID_PEXA5_VE2", "Pexa5_VE2"},
    {DEVICE_ID_PEXA5_VE3, "DEVICE_ID_PEXA5_VE3", "Pexa5_VE3"},
    {DEVICE_ID_PEXA5_VE4, "DEVICE_ID_PEXA5_VE4", "Pexa5_VE4"},
    {DEVICE_ID_PEXA5_VE5, "DEVICE_ID_PEXA5_VE5", "Pexa5_VE5"},
    {DEVICE_ID_PEXA5_VE6, "DEVICE_ID_PEXA5_VE6", "Pexa5_VE6"},
    {DEVICE_ID_PEXA5_VE7, "DEVICE_ID_PEXA5_VE7", "Pexa5_VE7"},
    {DEVICE_ID_NOTFOUND, "DEVICE_ID_NOTFOUND", "Unknown"}};

// Read by position: the enumerator's value is the index, from 0 for 1080 to 16 for INVALID. A
// string inserted out of place would shift the names of all values after it without any compile
// error.
const char* const kStandardSpellings[] = {
    "KVX3_STANDARD_1080",       "KVX3_STANDARD_720",       "KVX3_STANDARD_525",
    "KVX3_STANDARD_625",        "KVX3_STANDARD_1080p",     "KVX3_STANDARD_2K",
    "KVX3_STANDARD_2Kx1080p",   "KVX3_STANDARD_2Kx1080i",  "KVX3_STANDARD_3840x2160p",
    "KVX3_STANDARD_4096x2160p", "KVX3_STANDARD_3840HFR",   "KVX3_STANDARD_4096HFR",
    "KVX3_STANDARD_7680",       "KVX3_STANDARD_8192",      "KVX3_STANDARD_3840i",
    "KVX3_STANDARD_4096i",      "KVX3_STANDARD_INVALID"};

// Also read by position, two values to a source line: 22 is KVX3_FBF_16BIT_ARGB and 32 is
// KVX3_FBF_INVALID. A new format has to go in at its own value, which moves INVALID only if the
// enum moves it too.
const char* const kPixelFormatSpellings[] = {
    "KVX3_FBF_10BIT_YCBCR",           "KVX3_FBF_8BIT_YCBCR",
    "KVX3_FBF_ARGB",                  "KVX3_FBF_RGBA",
    "KVX3_FBF_10BIT_RGB",             "KVX3_FBF_8BIT_YCBCR_YUY2",
    "KVX3_FBF_ABGR",                  "KVX3_FBF_10BIT_DPX",
    "KVX3_FBF_10BIT_YCBCR_DPX",       "KVX3_FBF_8BIT_DVCPRO",
    "KVX3_FBF_8BIT_YCBCR_420PL3",     "KVX3_FBF_8BIT_HDV",
    "KVX3_FBF_24BIT_RGB",             "KVX3_FBF_24BIT_BGR",
    "KVX3_FBF_10BIT_YCBCRA",          "KVX3_FBF_10BIT_DPX_LE",
    "KVX3_FBF_48BIT_RGB",             "KVX3_FBF_12BIT_RGB_PACKED",
    "KVX3_FBF_PRORES_DVCPRO",         "KVX3_FBF_PRORES_HDV",
    "KVX3_FBF_10BIT_RGB_PACKED",      "KVX3_FBF_10BIT_ARGB",
    "KVX3_FBF_16BIT_ARGB",            "KVX3_FBF_8BIT_YCBCR_422PL3",
    "KVX3_FBF_10BIT_RAW_RGB",         "KVX3_FBF_10BIT_RAW_YCBCR",
    "KVX3_FBF_10BIT_YCBCR_420PL3_LE", "KVX3_FBF_10BIT_YCBCR_422PL3_LE",
    "KVX3_FBF_10BIT_YCBCR_420PL2",    "KVX3_FBF_10BIT_YCBCR_422PL2",
    "KVX3_FBF_8BIT_YCBCR_420PL2",     "KVX3_FBF_8BIT_YCBCR_422PL2",
    "KVX3_FBF_INVALID"};

// Read by position, four values to a source line, so 16 is KVX3_FG_4x1920x1080 and 20 is
// KVX3_FG_INVALID.
const char* const kGeometrySpellings[] = {
    "KVX3_FG_1920x1080",   "KVX3_FG_1280x720",    "KVX3_FG_720x486",     "KVX3_FG_720x576",
    "KVX3_FG_1920x1114",   "KVX3_FG_2048x1114",   "KVX3_FG_720x508",     "KVX3_FG_720x598",
    "KVX3_FG_1920x1112",   "KVX3_FG_1280x740",    "KVX3_FG_2048x1080",   "KVX3_FG_2048x1556",
    "KVX3_FG_2048x1588",   "KVX3_FG_2048x1112",   "KVX3_FG_720x514",     "KVX3_FG_720x612",
    "KVX3_FG_4x1920x1080", "KVX3_FG_4x2048x1080", "KVX3_FG_4x3840x2160", "KVX3_FG_4x4096x2160",
    "KVX3_FG_INVALID"};

// Rate 0 is spelled INVALID here, unlike its enumerator.
const char* const kFrameRateSpellings[] = {
    "KVX3_FRAMERATE_INVALID", "KVX3_FRAMERATE_6000",  "KVX3_FRAMERATE_5994",
    "KVX3_FRAMERATE_3000",    "KVX3_FRAMERATE_2997",  "KVX3_FRAMERATE_2500",
    "KVX3_FRAMERATE_2400",    "KVX3_FRAMERATE_2398",  "KVX3_FRAMERATE_5000",
    "KVX3_FRAMERATE_4800",    "KVX3_FRAMERATE_4795",  "KVX3_FRAMERATE_12000",
    "KVX3_FRAMERATE_11988",   "KVX3_FRAMERATE_1500",  "KVX3_FRAMERATE_1498",
    "KVX3_FRAMERATE_1900",    "KVX3_FRAMERATE_1898",  "KVX3_FRAMERATE_1800",
    "KVX3_FRAMERATE_1798"};

// The list file is expanded with a macro that keeps just the value and the name, which # turns
// into text behind the KVX3_FORMAT_ prefix. Rows are found by value, so gaps in the format numbers
// do no harm. The display column is empty, so this table is only good for the name form of
// FoundText. The #undef frees the macro name for another expansion of the list.
const KVX3EnumText kVideoFormatSpellings[] = {
#define KVX3_VIDEO_FORMAT(value, name, standard, geometry, rate, fieldName, frameName) \
    {value, "KVX3_FORMAT_" #name, ""},
#include "kvx3videoformats.def"
#undef KVX3_VIDEO_FORMAT
};

// The macro drops `number`, so a name's index is its place in the list file. That file therefore
// has to run in register order from 0 without gaps or repeats, or later registers get a
// neighbour's name. Too many entries fail to compile; too few leave null pointers at the end,
// which Indexed would return as they are.
const char* const kvx3RegStrings[kRegNumRegisters] = {
#define KVX3_REGISTER(number, name) "kReg" #name,
#include "kvx3registernames.def"
#undef KVX3_REGISTER
};

// The index is the interrupt's number, and related names are not adjacent: eInput2 is 3, eInput3
// is 24 and eOutput2 is 34. Sorting or grouping the strings would break the lookup. The array size
// comes from the enum, so a new interrupt type needs its string here, or its slot stays null.
const char* const kInterruptSpellings[eNumInterruptTypes] = {
    "eOutput1",  "eInterruptMask", "eInput1",  "eInput2",  "eAudio",
    "eAudioInWrap", "eAudioOutWrap", "eDMA1", "eDMA2", "eDMA3",
    "eDMA4",     "eChangeEvent", "eGetIntCount", "eWrapRate", "eUart1Tx",
    "eUart1Rx",  "eAuxVerticalInterrupt", "ePushButtonChange", "eLowPower", "eDisplayFIFO",
    "eSATAChange", "eTemp1High", "eTemp2High", "ePowerButtonChange", "eInput3",
    "eInput4",   "eUart2Tx", "eUart2Rx", "eHDMIRxV2HotplugDetect", "eInput5",
    "eInput6",   "eInput7", "eInput8", "eInterruptMask2", "eOutput2",
    "eOutput3",  "eOutput4", "eOutput5", "eOutput6", "eOutput7",
    "eOutput8"};

// N is deduced from the array itself, so the bound follows the table when entries are added. This
// needs a real array; a plain pointer would not match the parameter.
template <size_t N>
const char* Indexed(const char* const (&table)[N], uint32_t value)
{
    // A negative value converted to uint32_t becomes very large and so also ends in the empty
    // text.
    return value < N ? table[value] : "";
}

// Turns a null row into empty text, so the callers can pass a lookup result straight in. `display`
// picks the short label over the source spelling.
const char* FoundText(const KVX3EnumText* row, bool display)
{
    return row ? (display ? row->display : row->name) : "";
}

} // namespace

// Eight entries for each of eight SDI inputs, then two clock entries. The numbers in the unused
// entries show that index i stands for register 2048 + i: index 6 is 2054 and index 63 is 2111.
// Input n starts at index 8 x (n - 1), so the CRC count of SDI 3 is at 17. The unused entries have
// to stay, as they hold the later names in place.
const char* const kvx3RegStrings_SDI_RX_Status[kKVX3RegStringsSDIRxStatusCount] = {
    "SDI 1 RX Status",
    "SDI 1 RX CRC Error Count",
    "SDI 1 RX Frame Count Low",
    "SDI 1 RX Frame Count High",
    "SDI 1 RX Frame Ref Count Low",
    "SDI 1 RX Frame Ref Count High",
    "Unused SDI Register 2054",
    "Unused SDI Register 2055",
    "SDI 2 RX Status",
    "SDI 2 RX CRC Error Count",
    "SDI 2 RX Frame Count Low",
    "SDI 2 RX Frame Count High",
    "SDI 2 RX Frame Ref Count Low",
    "SDI 2 RX Frame Ref Count High",
    "Unused SDI Register 2062",
    "Unused SDI Register 2063",
    "SDI 3 RX Status",
    "SDI 3 RX CRC Error Count",
    "SDI 3 RX Frame Count Low",
    "SDI 3 RX Frame Count High",
    "SDI 3 RX Frame Ref Count Low",
    "SDI 3 RX Frame Ref Count High",
    "Unused SDI Register 2070",
    "Unused SDI Register 2071",
    "SDI 4 RX Status",
    "SDI 4 RX CRC Error Count",
    "SDI 4 RX Frame Count Low",
    "SDI 4 RX Frame Count High",
    "SDI 4 RX Frame Ref Count Low",
    "SDI 4 RX Frame Ref Count High",
    "Unused SDI Register 2078",
    "Unused SDI Register 2079",
    "SDI 5 RX Status",
    "SDI 5 RX CRC Error Count",
    "SDI 5 RX Frame Count Low",
    "SDI 5 RX Frame Count High",
    "SDI 5 RX Frame Ref Count Low",
    "SDI 5 RX Frame Ref Count High",
    "Unused SDI Register 2086",
    "Unused SDI Register 2087",
    "SDI 6 RX Status",
    "SDI 6 RX CRC Error Count",
    "SDI 6 RX Frame Count Low",
    "SDI 6 RX Frame Count High",
    "SDI 6 RX Frame Ref Count Low",
    "SDI 6 RX Frame Ref Count High",
    "Unused SDI Register 2094",
    "Unused SDI Register 2095",
    "SDI 7 RX Status",
    "SDI 7 RX CRC Error Count",
    "SDI 7 RX Frame Count Low",
    "SDI 7 RX Frame Count High",
    "SDI 7 RX Frame Ref Count Low",
    "SDI 7 RX Frame Ref Count High",
    "Unused SDI Register 2102",
    "Unused SDI Register 2103",
    "SDI 8 RX Status",
    "SDI 8 RX CRC Error Count",
    "SDI 8 RX Frame Count Low",
    "SDI 8 RX Frame Count High",
    "SDI 8 RX Frame Ref Count Low",
    "SDI 8 RX Frame Ref Count High",
    "Unused SDI Register 2110",
    "Unused SDI Register 2111",
    "Free Running Clock Low",
    "Free Running Clock High",
};

// Gives the spelling used in source, such as "DEVICE_ID_PEXA5_VE1"; KVX3DeviceString gives
// "Pexa5_VE1" from the same row.
const char* KVX3DeviceIDString(KVX3DeviceID id)
{
    return FoundText(KVX3FindEnumText(kDeviceSpellings, id), false);
}

const char* KVX3DeviceString(KVX3DeviceID id)
{
    return FoundText(KVX3FindEnumText(kDeviceSpellings, id), true);
}

// Value 16 gives "KVX3_STANDARD_INVALID", while 17 and above give empty text, so a caller can tell
// the invalid enumerator from an unknown number.
const char* KVX3StandardString(KVX3Standard standard)
{
    return Indexed(kStandardSpellings, standard);
}

const char* KVX3FrameBufferFormatString(KVX3FrameBufferFormat format)
{
    return Indexed(kPixelFormatSpellings, format);
}

const char* KVX3FrameGeometryString(KVX3FrameGeometry geometry)
{
    return Indexed(kGeometrySpellings, geometry);
}

// The table ends at 18, KVX3_FRAMERATE_1798; a rate beyond it gives empty text, not the INVALID
// spelling of rate 0.
const char* KVX3FrameRateString(KVX3FrameRate rate)
{
    return Indexed(kFrameRateSpellings, rate);
}

// Searches by value instead of indexing, and asks for the name because the display column of this
// table is empty.
const char* KVX3VideoFormatString(KVX3VideoFormat format)
{
    return FoundText(KVX3FindEnumText(kVideoFormatSpellings, format), false);
}

// Takes the register's number, not a byte address; numbers from kRegNumRegisters on give empty
// text.
const char* KVX3RegisterNameString(uint32_t registerNumber)
{
    return Indexed(kvx3RegStrings, registerNumber);
}

const char* KVX3InterruptEnumString(uint32_t kind)
{
    return Indexed(kInterruptSpellings, kind);
}
