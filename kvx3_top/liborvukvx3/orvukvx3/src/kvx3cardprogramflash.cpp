// Card: one main-image update of the flash through a flash programmer on the same device.
#include <iomanip>
#include <sstream>

#include "kvx3card.h"
#include "kvx3pexaflashprogram.h"
#include "orvudebug.h"

namespace {

void reportProgramFailure(const void* card, int line, const std::string& text)
{
    std::ostringstream message;
    // setw applies only to the next item written, so it must directly precede the address. Cast to
    // an integer, 0x7f001000 prints as 0x000000007f001000.
    message << "0x" << std::hex << std::nouppercase << std::setw(16) << std::setfill('0')
            << reinterpret_cast<uintptr_t>(card) << "::ProgramMainFlash: " << text;
    ORVUDebug::Report(ORVU_DebugUnit_UserGeneric, ORVU_DebugSeverity_Error, "kvx3register", line, message.str());
}

}  // namespace

bool CKVX3Card::ProgramMainFlash(const std::string& bitfilePath, bool reset, bool quiet)
{
    CKVX3PexaFlashProgram programmer(GetIndexNumber());
    if (quiet)
        programmer.SetQuietMode();
    std::ostringstream errors;
    // The outcome is kept rather than acted on at once, so a requested SetMBReset is still made
    // when loading fails, and always before Program runs.
    const bool loaded = programmer.SetBitFile(bitfilePath, errors, MAIN_FLASHBLOCK);
    if (reset)
        programmer.SetMBReset();
    if (!loaded)
    {
        reportProgramFailure(this, __LINE__, errors.str());
        return false;
    }
    // Success is an empty string; other text is the reason for failure and goes into the report.
    const std::string result = programmer.Program(false);
    if (!result.empty())
    {
        reportProgramFailure(this, __LINE__, result);
        return false;
    }
    return true;
}
