// Result codes of the base layer: 0 success, 1 true, failures negative.
#pragma once

#include <cstdint>
#include <string>

enum ORVUStatus : int32_t
{
    ORVU_STATUS_TRUE = 1,
    ORVU_STATUS_SUCCESS = 0,
    ORVU_STATUS_FAIL = -1,
    ORVU_STATUS_UNKNOWN = -2,
    ORVU_STATUS_TIMEOUT = -3,
    ORVU_STATUS_RANGE = -4,
    ORVU_STATUS_INITIALIZE = -5,
    ORVU_STATUS_NULL = -6,
    ORVU_STATUS_OPEN = -7,
    ORVU_STATUS_IO = -8,
    ORVU_STATUS_DISABLED = -9,
    ORVU_STATUS_BUSY = -10,
    ORVU_STATUS_BAD_PARAM = -11,
    ORVU_STATUS_FEATURE = -12,
    ORVU_STATUS_UNSUPPORTED = -13,
    ORVU_STATUS_READONLY = -14,
    ORVU_STATUS_WRITEONLY = -15,
    ORVU_STATUS_MEMORY = -16,
    ORVU_STATUS_ALIGN = -17,
    ORVU_STATUS_FLUSH = -18,
    ORVU_STATUS_NOINPUT = -19,
    ORVU_STATUS_SURPRISE_REMOVAL = -20,
    ORVU_STATUS_NOT_FOUND = -21,
    ORVU_STATUS_NOBUFFER = -100,
    ORVU_STATUS_INVALID_TIME = -101,
    ORVU_STATUS_NOSTREAM = -102,
    ORVU_STATUS_TIMEEXPIRED = -103,
    ORVU_STATUS_BADBUFFERCOUNT = -104,
    ORVU_STATUS_BADBUFFERSIZE = -105,
    ORVU_STATUS_STREAMCONFLICT = -106,
    ORVU_STATUS_NOTINITIALIZED = -107,
    ORVU_STATUS_STREAMRUNNING = -108,
    ORVU_STATUS_REBOOT = -109,
    ORVU_STATUS_POWER_CYCLE = -110,
};

// The code's name ("ORVU_STATUS_MEMORY") or, with inPretty, its short text ("Out Of Memory");
// "<bad ORVUStatus>" for a value that is no code.
std::string ORVUStatusToString(ORVUStatus status, bool inPretty = false);
