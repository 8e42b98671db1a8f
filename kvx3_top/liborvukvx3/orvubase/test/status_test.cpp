// Names and short texts of every status code.
#include <gtest/gtest.h>

#include "orvustatus.h"

// Checks both forms of each listed code, then the answer for numbers that are not codes. A new
// status needs a row here, and its number must not be among the bad ones below.
TEST(Status, NamesAndTexts)
{
    const struct
    {
        // Written as a plain number, so that renumbering a status fails the test even if its name
        // stays the same.
        int32_t code;
        const char* name;
        const char* text;
    } cases[] = {
        {1, "ORVU_STATUS_TRUE", "True"},
        {0, "ORVU_STATUS_SUCCESS", "Success"},
        {-1, "ORVU_STATUS_FAIL", "Failed"},
        {-2, "ORVU_STATUS_UNKNOWN", "Unknown Error"},
        {-3, "ORVU_STATUS_TIMEOUT", "Timed Out"},
        {-4, "ORVU_STATUS_RANGE", "Out Of Range"},
        {-5, "ORVU_STATUS_INITIALIZE", "Initialize"},
        {-6, "ORVU_STATUS_NULL", "Null"},
        {-7, "ORVU_STATUS_OPEN", "Not Open"},
        {-8, "ORVU_STATUS_IO", "I/O Error"},
        {-9, "ORVU_STATUS_DISABLED", "Disabled"},
        {-10, "ORVU_STATUS_BUSY", "Busy"},
        {-11, "ORVU_STATUS_BAD_PARAM", "Bad Param"},
        {-12, "ORVU_STATUS_FEATURE", "Feature"},
        {-13, "ORVU_STATUS_UNSUPPORTED", "Unsupported"},
        {-14, "ORVU_STATUS_READONLY", "Read-Only"},
        {-15, "ORVU_STATUS_WRITEONLY", "Write-Only"},
        {-16, "ORVU_STATUS_MEMORY", "Out Of Memory"},
        {-17, "ORVU_STATUS_ALIGN", "Misaligned"},
        {-18, "ORVU_STATUS_FLUSH", "Flush"},
        {-19, "ORVU_STATUS_NOINPUT", "No Input"},
        {-20, "ORVU_STATUS_SURPRISE_REMOVAL", "Surprise Removal"},
        {-21, "ORVU_STATUS_NOT_FOUND", "Not Found"},
        {-100, "ORVU_STATUS_NOBUFFER", "No Buffer"},
        {-101, "ORVU_STATUS_INVALID_TIME", "Invalid Time"},
        {-102, "ORVU_STATUS_NOSTREAM", "No Stream"},
        {-103, "ORVU_STATUS_TIMEEXPIRED", "Time Expired"},
        {-104, "ORVU_STATUS_BADBUFFERCOUNT", "Bad Buffer Count"},
        {-105, "ORVU_STATUS_BADBUFFERSIZE", "Bad Buffer Size"},
        {-106, "ORVU_STATUS_STREAMCONFLICT", "Stream Conflict"},
        {-107, "ORVU_STATUS_NOTINITIALIZED", "Uninitialized"},
        {-108, "ORVU_STATUS_STREAMRUNNING", "Stream Running"},
        {-109, "ORVU_STATUS_REBOOT", "Reboot"},
        {-110, "ORVU_STATUS_POWER_CYCLE", "Power Cycle"},
    };
    for (const auto& c : cases) {
        // The second argument picks the form: false gives the constant's name, true the short
        // readable text.
        EXPECT_EQ(ORVUStatusToString(ORVUStatus(c.code), false), c.name) << c.code;
        EXPECT_EQ(ORVUStatusToString(ORVUStatus(c.code), true), c.text) << c.code;
    }
    // The codes form two runs, 1 down to -21 and -100 down to -110. These values lie just outside
    // each run (2, -22, -99, -111), inside the gap (-50), or have the wrong sign (100). Both forms
    // must give the same fixed answer for them.
    for (int32_t bad : {2, -22, -50, -99, -111, 100})
        for (bool pretty : {false, true})
            EXPECT_EQ(ORVUStatusToString(ORVUStatus(bad), pretty), "<bad ORVUStatus>") << bad;
}
