// Debug reports of the anc units. The per-frame paths post many messages that cost more to
// form than the parsing they describe, so a text is formed only while its unit is active; an
// inactive unit gets an empty text, which the log counts as ignored just the same.
#pragma once

#include <cstdint>
#include <iomanip>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "orvudebug.h"
#include "orvudebugshare.h"
#include "orvuhextext.h"

class ORVUAncillaryData;

namespace orvuanc {

constexpr const char* kAncDataUnitPath = "kvx3_top/liborvukvx3/orvuanc/src/ancillarydata";
constexpr const char* kAncListUnitPath = "kvx3_top/liborvukvx3/orvuanc/src/ancillarylist";

// The text of one report, formed straight into a buffer of a log slot's size: what goes past
// the bytes a slot keeps is dropped, and the stream turns bad then, so that printers of long
// lists can stop early. The kept text is the same as if the whole text had been formed.
class SlotText : public std::streambuf
{
public:
    SlotText() { restart(); }
    void restart() { setp(mText, mText + kKept); }
    const char* text()
    {
        *pptr() = '\0';
        return mText;
    }

protected:
    int_type overflow(int_type) override { return traits_type::eof(); }

private:
    static constexpr size_t kKept = orvu_debug::kTextSize - 1;
    char mText[orvu_debug::kTextSize];
};

// A slot text and its stream, made once per thread: setting up a stream costs more than most
// reports. A report formed while another is being formed (a printer that reports) gets one of
// its own.
struct SlotStream
{
    SlotText slot;
    std::ostream stream{&slot};
    bool busy = false;

    std::ostream& start()
    {
        busy = true;
        slot.restart();
        stream.clear();
        stream.flags(std::ios_base::skipws | std::ios_base::dec);
        stream.fill(' ');
        stream.width(0);
        stream.precision(6);
        return stream;
    }
};

// This thread's slot stream, shared by every report site.
inline SlotStream& threadSlotStream()
{
    static thread_local SlotStream stream;
    return stream;
}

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
    SlotStream& shared = threadSlotStream();
    // Made only when needed: even an empty optional of a stream is cleared on every report.
    std::unique_ptr<SlotStream> own;
    if (shared.busy)
        own = std::make_unique<SlotStream>();
    SlotStream& slot = own ? *own : shared;
    std::ostream& text = slot.start();
    struct Release
    {
        bool& busy;
        ~Release() { busy = false; }
    } release{slot.busy};
    text << prefix;
    build(text);
    ORVUDebug::Report(unit, severity, path, line, slot.slot.text());
}

// Upper-case, zero-filled hex of at least `digits` digits, with or without "0x".
struct Hex
{
    uint64_t value;
    int digits;
    bool prefix;
};
inline Hex hex(uint64_t value, int digits = 2, bool prefix = true) { return {value, digits, prefix}; }

// On a stream in its plain state the digits come from a table in one write; otherwise the
// stream's own formatting runs, which leaves it in decimal, lower case and blank fill.
inline std::ostream& operator<<(std::ostream& stream, const Hex& h)
{
    if (h.digits <= orvuhex::kMaxDigits && orvuhex::plainStream(stream))
    {
        char text[2 + orvuhex::kMaxDigits] = {'0', 'x'};
        const int count = orvuhex::upper(text + 2, h.value, h.digits);
        const char* const start = h.prefix ? text : text + 2;
        stream.write(start, text + 2 + count - start);
        return stream;
    }
    if (h.prefix)
        stream << "0x";
    return stream << std::hex << std::uppercase << std::setfill('0') << std::setw(h.digits)
                  << h.value << std::dec << std::nouppercase << std::setfill(' ');
}

// Text appenders for reports formed into a string first: the characters that a plain stream's
// insertion of the value writes (decimal), and those of hex() without its "0x".
inline void appendDecimal(std::string& text, uint32_t value)
{
    char digits[10];
    int count = 0;
    do
    {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value);
    while (count)
        text += digits[--count];
}

inline void appendHex(std::string& text, uint64_t value, int digits)
{
    char buffer[orvuhex::kMaxDigits];
    text.append(buffer, size_t(orvuhex::upper(buffer, value, digits)));
}

// A packet's AsString text, formed in a per-thread string that keeps its room from report to
// report, then written to the stream in one piece.
struct PacketText
{
    const ORVUAncillaryData& packet;
    uint16_t maxPayloadBytes;
};
inline PacketText packetText(const ORVUAncillaryData& packet, uint16_t maxPayloadBytes)
{
    return {packet, maxPayloadBytes};
}
// Appends the text of ORVUAncillaryData::AsString to `text`.
void appendPacketText(std::string& text, const ORVUAncillaryData& packet, uint16_t maxPayloadBytes);
std::ostream& operator<<(std::ostream& stream, const PacketText& text);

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
