// Reports of the auto-circulate operations: " <address>::<operation>: <message>", the address
// in at least 8 upper-case hexadecimal digits, under the auto-circulate unit (or another one).
#pragma once

#include <cstdint>
#include <string>

#include "orvudebug.h"

namespace kvx3ac {

constexpr const char* kSourceName = "kvx3autocirculate";

// " 0000ABCD::Operation: message".
std::string ReportText(const void* object, const char* operation, const std::string& message);

inline void Report(const void* object, int32_t severity, const char* operation, const std::string& message,
                   int line, int32_t unit = ORVU_DebugUnit_AutoCirculate)
{
    ORVUDebug::Report(unit, severity, kSourceName, line, ReportText(object, operation, message));
}

#define KVX3AC_REPORT(severity, operation, message) \
    kvx3ac::Report(this, ORVU_DebugSeverity_##severity, operation, message, __LINE__)

// Frame numbers in listings: three digits, right-aligned, padded with '0'.
std::string Frame3(int64_t frame);

// "Frm  007" for one frame, "Frms 007-009" for more.
std::string FrameRangeText(uint32_t start, uint32_t count);

// Channel index to its 1-based number as text ("3" for index 2).
inline std::string ChannelNumber(uint32_t channel)
{
    return std::to_string(channel + 1);
}

// Crosspoints of channel rings: outputs 0, 1, 6, 7, 10-13 and inputs 2, 3, 8, 9, 14-17.
inline bool IsRingCrosspoint(uint32_t crosspoint)
{
    return crosspoint <= 3 || (crosspoint >= 6 && crosspoint <= 17);
}
inline bool IsInputRingCrosspoint(uint32_t crosspoint)
{
    return crosspoint == 2 || crosspoint == 3 || crosspoint == 8 || crosspoint == 9 ||
           (crosspoint >= 14 && crosspoint <= 17);
}

}  // namespace kvx3ac
