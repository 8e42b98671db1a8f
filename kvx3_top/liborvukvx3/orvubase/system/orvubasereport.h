// Error and warning reports of the base layer's system units, all posted under the
// "unknown" debug unit with the reporting source file and line.
#pragma once

#include "orvudebug.h"

#define ORVU_BASE_REPORT_ERROR(...) \
    ORVUDebug::Report(ORVU_DebugUnit_Unknown, ORVU_DebugSeverity_Error, __FILE__, __LINE__, __VA_ARGS__)
#define ORVU_BASE_REPORT_WARNING(...) \
    ORVUDebug::Report(ORVU_DebugUnit_Unknown, ORVU_DebugSeverity_Warning, __FILE__, __LINE__, __VA_ARGS__)
