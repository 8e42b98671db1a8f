// Debug reports of the anc units. The per-frame paths post many messages that cost more to
// form than the parsing they describe, so a text is formed only while its unit is active; an
// inactive unit gets an empty text, which the log counts as ignored just the same.
#pragma once

#include <cstdint>
#include <iomanip>
#include <sstream>
#include <string>

#include "orvudebug.h"

namespace orvuanc {

constexpr const char* kAncDataUnitPath = "kvx3_top/liborvukvx3/orvuanc/src/ancillarydata";
constexpr const char* kAncListUnitPath = "kvx3_top/liborvukvx3/orvuanc/src/ancillarylist";

// build(std::ostream&) writes the text after the operation-name prefix.
template <typename Build>
void Report(int32_t unit, int32_t severity, const char* path, int32_t line, const char* prefix,
            Build&& build)
{
    if (!ORVUDebug::IsActive(unit))
    {
        ORVUDebug::Report(unit, severity, path, line, "");
        return;
    }
    std::ostringstream text;
    text << prefix;
    build(static_cast<std::ostream&>(text));
    ORVUDebug::Report(unit, severity, path, line, text.str());
}

// Upper-case, zero-filled hex of at least `digits` digits, with or without "0x".
struct Hex
{
    uint64_t value;
    int digits;
    bool prefix;
};
inline Hex hex(uint64_t value, int digits = 2, bool prefix = true) { return {value, digits, prefix}; }
inline std::ostream& operator<<(std::ostream& stream, const Hex& h)
{
    if (h.prefix)
        stream << "0x";
    return stream << std::hex << std::uppercase << std::setfill('0') << std::setw(h.digits)
                  << h.value << std::dec << std::nouppercase << std::setfill(' ');
}

} // namespace orvuanc

// Packet unit (32): prefix "<operation>:  ".
#define ORVU_ANCDATA_REPORT(severity, operation, build)                                          \
    ::orvuanc::Report(ORVU_DebugUnit_ORVUAncData, severity, ::orvuanc::kAncDataUnitPath,        \
                      __LINE__, operation ":  ", build)
// Packet code reporting under another unit (the ST 2110 units 49 and 50).
#define ORVU_ANCDATA_REPORT_TO(unit, severity, operation, build)                                 \
    ::orvuanc::Report(unit, severity, ::orvuanc::kAncDataUnitPath, __LINE__, operation ":  ", build)
// List units (33, 49, 50): prefix "<operation>: ".
#define ORVU_ANCLIST_REPORT(unit, severity, operation, build)                                    \
    ::orvuanc::Report(unit, severity, ::orvuanc::kAncListUnitPath, __LINE__, operation ": ", build)
