// Types of the LUT and colour-space converter controls of the card: LUT banks, planes and
// control selects, gamma-table curves and depths, converter methods, black ranges and the
// custom coefficients; and the LUT log line the card's LUT operations share.
#pragma once

#include <cstdint>
#include <string>

#include "kvx3cardtypes.h"

// 0 addresses LUTs 1-2, 1 LUTs 3-4 (bit 29 of register 68).
enum KVX3LUTControlSelect : uint32_t
{
    KVX3_LUTCONTROL_1_2 = 0,
    KVX3_LUTCONTROL_3_4 = 1,
};

// The colour whose table the 12-bit LUT window addresses.
enum KVX3LUTPlaneSelect : uint32_t
{
    KVX3_LUTPLANE_BLUE = 1,
    KVX3_LUTPLANE_GREEN = 2,
    KVX3_LUTPLANE_RED = 3,
};

// 2 x LUT index + bank: 0 LUT 1 bank 0, 1 LUT 1 bank 1, ... 15 LUT 8 bank 1.
enum KVX3ColorCorrectionHostAccessBank : uint32_t
{
    KVX3_CCHOSTACCESS_LUT1_BANK0 = 0,
    KVX3_CCHOSTACCESS_LUT8_BANK1 = 15,
};

// Curves of GenerateGammaTable; any other value gives the identity table.
enum KVX3LutType : uint32_t
{
    KVX3_LUTTYPE_POWER = 3,           // power curve over the full range
    KVX3_LUTTYPE_BT709 = 4,           // 1.8 power with the BT.709 curve, full range
    KVX3_LUTTYPE_POWER_VIDEO = 5,     // power curve inside the video range
    KVX3_LUTTYPE_BT709_VIDEO = 6,     // the type-4 curves inside the video range
    KVX3_LUTTYPE_RANGE = 7,           // full to video range (direction 1) and back
};

enum KVX3LutBitDepth : uint32_t
{
    KVX3_LUT10BIT = 0,
    KVX3_LUT12BIT = 1,
};

enum KVX3_CSC_RGB_Range : uint32_t
{
    KVX3_CSC_RGB_RANGE_FULL = 0,   // 0x000-0x3FF
    KVX3_CSC_RGB_RANGE_SMPTE = 1,  // 0x040-0x3C0
    KVX3_CSC_RGB_RANGE_INVALID = 2,
};

enum KVX3ColorSpaceMethod : uint32_t
{
    KVX3_CSC_METHOD_NONE = 0,  // the model has no converter
    KVX3_CSC_METHOD_BASIC = 1,
    KVX3_CSC_METHOD_ENHANCED = 2,
    KVX3_CSC_METHOD_ENHANCED_4K = 3,
};

// Raw register codes of the ten custom coefficients (11 bits in the 10-bit form, 13 bits in
// the 12-bit form), coefficient 1 first.
struct ColorSpaceConverterCustomCoefficients
{
    uint32_t coefficient[10] = {};
};

class CKVX3Card;

// A log line of a LUT operation: "0x<address>::<operation>: <text>" (16 lower-case hex digits)
// to the LUT unit.
void KVX3LUTReport(const CKVX3Card& card, int32_t severity, const char* operation, const std::string& text);
