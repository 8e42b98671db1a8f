// Source spellings of enumerators and registers for logs and diagnostic dumps. Each function
// returns a pointer into constant data (the empty text for a value without a spelling); none
// allocates, so they can be called from logging paths.
#ifndef KVX3DEBUG_H
#define KVX3DEBUG_H

#include "kvx3enums.h"

#include <cstdint>

const char* KVX3DeviceIDString(KVX3DeviceID id);
const char* KVX3DeviceString(KVX3DeviceID id);
const char* KVX3StandardString(KVX3Standard standard);
const char* KVX3FrameBufferFormatString(KVX3FrameBufferFormat format);
const char* KVX3FrameGeometryString(KVX3FrameGeometry geometry);
const char* KVX3FrameRateString(KVX3FrameRate rate);
const char* KVX3VideoFormatString(KVX3VideoFormat format);
// Registers 0 to 511.
const char* KVX3RegisterNameString(uint32_t registerNumber);
const char* KVX3InterruptEnumString(uint32_t kind);

// Names of the SDI receiver status registers 2048 to 2113, which nothing reads.
constexpr uint32_t kKVX3RegStringsSDIRxStatusFirst = 2048;
constexpr uint32_t kKVX3RegStringsSDIRxStatusCount = 66;
extern const char* const kvx3RegStrings_SDI_RX_Status[kKVX3RegStringsSDIRxStatusCount];

#endif // KVX3DEBUG_H
