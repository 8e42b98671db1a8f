/*
 * Formats numbers as zero-padded upper-case hex, where longer values keep all their digits, and
 * posts firmware messages to the debug log as operation, colon, text.
 */
#include "kvx3firmwaretext.h"

#include <iomanip>
#include <sstream>

#include "orvudebug.h"

namespace kvx3fw {

std::string hex(uint64_t value, int digits)
{
    std::ostringstream out;
    out << "0x" << std::hex << std::uppercase << std::setw(digits) << std::setfill('0') << value;
    return out.str();
}

void report(int severity, const char* file, int line, const std::string& operation, const std::string& text)
{
    ORVUDebug::Report(ORVU_DebugUnit_Firmware, severity, file, line, operation + ": " + text);
}

}  // namespace kvx3fw
