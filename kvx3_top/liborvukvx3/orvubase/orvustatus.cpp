/*
 * Turns result codes into text by a linear search through one constant table, whose rows pair a
 * code with its symbolic name and a short readable text. The flag passed to the lookup picks the
 * column, and a value without a row ends in a fixed marker, so the caller gets printable text
 * either way. The table is constant, so calls share no mutable state.
 */
#include "orvustatus.h"

namespace {

// Both pointers refer to string literals, which live as long as the program, so a row owns
// nothing.
struct StatusText
{
    ORVUStatus code;
    const char* name;
    const char* text;
};

// A code added to the enum needs a row here as well, or the lookup reports it as bad. Row order
// does not affect the result, because no code occurs twice.
constexpr StatusText kStatusTexts[] = {
    {ORVU_STATUS_TRUE, "ORVU_STATUS_TRUE", "True"},
    {ORVU_STATUS_SUCCESS, "ORVU_STATUS_SUCCESS", "Success"},
    {ORVU_STATUS_FAIL, "ORVU_STATUS_FAIL", "Failed"},
    {ORVU_STATUS_UNKNOWN, "ORVU_STATUS_UNKNOWN", "Unknown Error"},
    {ORVU_STATUS_TIMEOUT, "ORVU_STATUS_TIMEOUT", "Timed Out"},
    {ORVU_STATUS_RANGE, "ORVU_STATUS_RANGE", "Out Of Range"},
    {ORVU_STATUS_INITIALIZE, "ORVU_STATUS_INITIALIZE", "Initialize"},
    {ORVU_STATUS_NULL, "ORVU_STATUS_NULL", "Null"},
    {ORVU_STATUS_OPEN, "ORVU_STATUS_OPEN", "Not Open"},
    {ORVU_STATUS_IO, "ORVU_STATUS_IO", "I/O Error"},
    {ORVU_STATUS_DISABLED, "ORVU_STATUS_DISABLED", "Disabled"},
    {ORVU_STATUS_BUSY, "ORVU_STATUS_BUSY", "Busy"},
    {ORVU_STATUS_BAD_PARAM, "ORVU_STATUS_BAD_PARAM", "Bad Param"},
    {ORVU_STATUS_FEATURE, "ORVU_STATUS_FEATURE", "Feature"},
    {ORVU_STATUS_UNSUPPORTED, "ORVU_STATUS_UNSUPPORTED", "Unsupported"},
    {ORVU_STATUS_READONLY, "ORVU_STATUS_READONLY", "Read-Only"},
    {ORVU_STATUS_WRITEONLY, "ORVU_STATUS_WRITEONLY", "Write-Only"},
    {ORVU_STATUS_MEMORY, "ORVU_STATUS_MEMORY", "Out Of Memory"},
    {ORVU_STATUS_ALIGN, "ORVU_STATUS_ALIGN", "Misaligned"},
    {ORVU_STATUS_FLUSH, "ORVU_STATUS_FLUSH", "Flush"},
    {ORVU_STATUS_NOINPUT, "ORVU_STATUS_NOINPUT", "No Input"},
    {ORVU_STATUS_SURPRISE_REMOVAL, "ORVU_STATUS_SURPRISE_REMOVAL", "Surprise Removal"},
    {ORVU_STATUS_NOT_FOUND, "ORVU_STATUS_NOT_FOUND", "Not Found"},
    {ORVU_STATUS_NOBUFFER, "ORVU_STATUS_NOBUFFER", "No Buffer"},
    {ORVU_STATUS_INVALID_TIME, "ORVU_STATUS_INVALID_TIME", "Invalid Time"},
    {ORVU_STATUS_NOSTREAM, "ORVU_STATUS_NOSTREAM", "No Stream"},
    {ORVU_STATUS_TIMEEXPIRED, "ORVU_STATUS_TIMEEXPIRED", "Time Expired"},
    {ORVU_STATUS_BADBUFFERCOUNT, "ORVU_STATUS_BADBUFFERCOUNT", "Bad Buffer Count"},
    {ORVU_STATUS_BADBUFFERSIZE, "ORVU_STATUS_BADBUFFERSIZE", "Bad Buffer Size"},
    {ORVU_STATUS_STREAMCONFLICT, "ORVU_STATUS_STREAMCONFLICT", "Stream Conflict"},
    {ORVU_STATUS_NOTINITIALIZED, "ORVU_STATUS_NOTINITIALIZED", "Uninitialized"},
    {ORVU_STATUS_STREAMRUNNING, "ORVU_STATUS_STREAMRUNNING", "Stream Running"},
    {ORVU_STATUS_REBOOT, "ORVU_STATUS_REBOOT", "Reboot"},
    {ORVU_STATUS_POWER_CYCLE, "ORVU_STATUS_POWER_CYCLE", "Power Cycle"},
};

} // namespace

std::string ORVUStatusToString(ORVUStatus status, bool inPretty)
{
    for (const StatusText& entry : kStatusTexts)
        if (entry.code == status)
            return inPretty ? entry.text : entry.name;
    // The enum has a fixed 32-bit base type, so a cast integer such as -50, which lies between the
    // codes, can arrive here.
    return "<bad ORVUStatus>";
}
