/*
 * Passes field reads and writes to the card's masked register access, and builds the log line for
 * card operations.
 */
#include "kvx3regfield.h"

#include "kvx3card.h"

#include <iomanip>
#include <sstream>

#include "orvudebug.h"

bool KVX3ReadField(CKVX3Card& card, const KVX3RegField& field, uint32_t& value)
{
    return card.ReadRegister(field.reg, value, field.mask, field.shift);
}

bool KVX3WriteField(CKVX3Card& card, const KVX3RegField& field, uint32_t value)
{
    return card.WriteRegister(field.reg, value, field.mask, field.shift);
}

void KVX3CardReport(const CKVX3Card& card, int32_t severity, const char* operation, const std::string& text)
{
    std::ostringstream oss;
    // The width applies only to the next item, so it pads the address to 16 digits and leaves the
    // operation and text unpadded.
    oss << "0x" << std::hex << std::nouppercase << std::setw(16) << std::setfill('0')
        << reinterpret_cast<uintptr_t>(&card) << "::" << operation << ": " << text;
    ORVUDebug::Report(ORVU_DebugUnit_VideoGeneric, severity, __FILE__, __LINE__, oss.str());
}
