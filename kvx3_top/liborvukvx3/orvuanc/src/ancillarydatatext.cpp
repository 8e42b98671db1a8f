// Text forms of the anc vocabulary, of locations and of packets.
#include <algorithm>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <vector>

#include "ancillarydata.h"
#include "ancreport.h"
#include "orvuhextext.h"

namespace {

// One row per enumerator. The row's position in its table is the enumerator's value, so rows must
// not be sorted, and a new one belongs at the index equal to its value.
struct AncValueText
{
    const char* shortText;
    const char* longText;
};

constexpr AncValueText kLinkTexts[] = {{"A", "ORVUAncDataLink_A"}, {"B", "ORVUAncDataLink_B"}};
constexpr AncValueText kStreamTexts[] = {{"DS1", "ORVUAncDataStream_1"},
                                         {"DS2", "ORVUAncDataStream_2"},
                                         {"DS3", "ORVUAncDataStream_3"},
                                         {"DS4", "ORVUAncDataStream_4"}};
constexpr AncValueText kChannelTexts[] = {{"C", "ORVUAncDataChannel_C"},
                                          {"Y", "ORVUAncDataChannel_Y"}};
constexpr AncValueText kSpaceTexts[] = {{"VANC", "ORVUAncDataSpace_VANC"},
                                        {"HANC", "ORVUAncDataSpace_HANC"}};
// Raw coding has the short text "Ana", so that is what a compact text shows for a raw packet.
constexpr AncValueText kCodingTexts[] = {{"Dig", "ORVUAncDataCoding_Digital"},
                                         {"Ana", "ORVUAncDataCoding_Raw"},
                                         {"???", "ORVUAncDataCoding_Unknown"}};
constexpr AncValueText kBufferFormatTexts[] = {{"UNK", "ORVUAncBufferFormat_Unknown"},
                                               {"FBVANC", "ORVUAncBufferFormat_FBVANC"},
                                               {"SDI", "ORVUAncBufferFormat_SDI"},
                                               {"RTP", "ORVUAncBufferFormat_RTP"}};
constexpr AncValueText kSearchSelectTexts[] = {{"Y", "AncChannelSearch_Y"},
                                               {"C", "AncChannelSearch_C"},
                                               {"Y+C", "AncChannelSearch_Both"}};
// Indexed by ORVUAncDataType like the tables above: a type added in the middle of the enum needs
// its row at the same place, or every later type prints its neighbour's name.
constexpr AncValueText kTypeTexts[] = {
    {"Unknown", "ORVUAncDataType_Unknown"},
    {"SMPTE 2016-3 AFD", "ORVUAncDataType_Smpte2016_3"},
    {"SMPTE 12-M RP188", "ORVUAncDataType_Timecode_ATC"},
    {"SMPTE 12-M VITC", "ORVUAncDataType_Timecode_VITC"},
    {"SMPTE 334 CEA708", "ORVUAncDataType_Cea708"},
    {"SMPTE 334 CEA608", "ORVUAncDataType_Cea608_Vanc"},
    {"CEA608 Line21", "ORVUAncDataType_Cea608_Line21"},
    {"SMPTE 352 VPID", "ORVUAncDataType_Smpte352"},
    {"SMPTE 2051 2 Frame Marker", "ORVUAncDataType_Smpte2051"},
    {"524D Frame Status", "ORVUAncDataType_FrameStatusInfo524D"},
    {"5251 Frame Status", "ORVUAncDataType_FrameStatusInfo5251"},
    {"HDR SDR", "ORVUAncDataType_HDR_SDR"},
    {"HDR10", "ORVUAncDataType_HDR_HDR10"},
    {"HDR HLG", "ORVUAncDataType_HDR_HLG"},
};

// The texts of one table as strings that live for the run; each to-text function holds one
// as a function-local static, built once (thread-safely) on first use.
class ValueTexts
{
public:
    // The row count is deduced from the array, so a table can grow without a separate length to
    // keep in step.
    template <size_t N>
    explicit ValueTexts(const AncValueText (&rows)[N], const char* outOfRange = "")
        : mOutOfRange(outOfRange)
    {
        for (const AncValueText& row : rows)
        {
            mShort.emplace_back(row.shortText);
            mLong.emplace_back(row.longText);
        }
    }
    // Returns a reference into this object, which therefore has to outlive its users; the static
    // instances below do. The negative test comes before the cast to size_t. A value outside the
    // table gives the fallback text and not an error.
    const std::string& text(int32_t value, bool compact) const
    {
        if (value < 0 || size_t(value) >= mShort.size())
            return mOutOfRange;
        return compact ? mShort[size_t(value)] : mLong[size_t(value)];
    }

private:
    std::vector<std::string> mShort, mLong;
    std::string mOutOfRange;
};

// DID/SID names: the first row whose DID matches and whose SID lies in [sidLow, sidHigh].
struct DIDSIDName
{
    uint8_t did;
    uint8_t sidLow;
    uint8_t sidHigh;
    const char* text;
};

// Works only as an upper bound: SIDs are one byte, so a row from 0x00 to kAny covers all of them.
// As sidLow it would match nothing but 0xFF.
constexpr uint8_t kAny = 0xFF;
// Rows that overlap must stand from narrow to wide, because the search stops at the first hit. For
// DID 0x5F, SID 0xDF finds the HD row, 0xD5 falls through to the 0xD0 to 0xDF row, and 0x10
// reaches the last one. A wide row moved up would hide the narrow ones behind it.
constexpr DIDSIDName kDIDSIDNames[] = {
    {0x00, 0x00, kAny, "SMPTE-291 Control Packet"},
    {0x08, 0x08, 0x08, "SMPTE-291 Control Packet"},
    {0x40, 0x01, 0x01, "RP-305 SDTI Header Data"},
    {0x40, 0x02, 0x02, "RP-348 HD-SDTI Header Data"},
    {0x40, 0x04, 0x04, "SMPTE-427 Link Encryp Key Msg 1"},
    {0x40, 0x05, 0x05, "SMPTE-427 Link Encryp Key Msg 2"},
    {0x40, 0x06, 0x06, "SMPTE-427 Link Encryp MetaD"},
    {0x41, 0x01, 0x01, "SMPTE-352M Payload ID"},
    {0x41, 0x05, 0x05, "SMPTE-2016-3 ADF/Bar Data"},
    {0x41, 0x06, 0x06, "SMPTE-2016-4 Pan & Scan Data"},
    {0x41, 0x07, 0x07, "SMPTE-2010 ANSI/SCTE 104 Msgs"},
    {0x41, 0x08, 0x08, "SMPTE-2031 DVB/SCTE VBI Data"},
    {0x43, 0x01, 0x01, "BT.1685 Inter-Station Ctrl Data"},
    {0x43, 0x02, 0x02, "RDD08/OP-47 Teletext Subtitling"},
    {0x43, 0x03, 0x03, "RDD08/OP-47 VANC Multipacket"},
    {0x43, 0x04, 0x04, "ARIB TR-B29 AV Sig Error Mon MetaD"},
    {0x43, 0x05, 0x05, "RDD18 Camera Params"},
    {0x44, 0x04, 0x04, "RP-214 KLV Encoded MetaD & Essence"},
    {0x44, 0x14, 0x14, "RP-214 KLV Encoded MetaD & Essence"},
    {0x44, 0x44, 0x44, "RP-223 UMID & Prog ID Label Data"},
    {0x45, 0x01, 0x09, "RP-2020 Compr/Dolby Aud MetaD"},
    {0x50, 0x01, 0x01, "RDD08 WSS Data"},
    {0x50, 0x51, 0x51, "CineLink-2 Link Encryp MetaD"},
    {0x51, 0x01, 0x01, "RP-215 Film Transfer Info"},
    {0x51, 0x02, 0x02, "RDD-18 Cam Param MetaD Set Acq"},
    {0x5F, 0xDF, 0xDF, "ARIB STD-B37 HD Captions"},
    {0x5F, 0xDE, 0xDE, "ARIB STD-B37 SD Captions"},
    {0x5F, 0xDD, 0xDD, "ARIB STD-B37 Analog Captions"},
    {0x5F, 0xDC, 0xDC, "ARIB STD-B37 Mobile Captions"},
    {0x5F, 0xD0, 0xDF, "ARIB STD-B37 ??? Captions"},
    {0x5F, 0x00, kAny, "ARIB STD-B37 ???"},
    {0x60, 0x60, 0x60, "SMPTE-12M ATC Timecode"},
    {0x61, 0x01, 0x01, "SMPTE-334 HD CEA-708 CC"},
    {0x61, 0x02, 0x02, "SMPTE-334 SD CEA-608 CC"},
    {0x62, 0x01, 0x01, "RP-207 DTV Program Desc"},
    {0x62, 0x02, 0x02, "SMPTE-334 Data Broadcast"},
    {0x62, 0x03, 0x03, "RP-208 VBI Data"},
    {0x64, 0x64, 0x64, "RP-196 LTC in HANC (Obs)"},
    {0x64, 0x7F, 0x7F, "RP-196 VITC in HANC (Obs)"},
    {0x80, 0x00, kAny, "SMPTE-291 Ctrl Pkt 'Marked for Deletion'"},
    {0x84, 0x00, kAny, "SMPTE-291 Ctrl Pkt 'End Marker'"},
    {0x88, 0x00, kAny, "SMPTE-291 Ctrl Pkt 'Start Marker'"},
    {0xA0, 0x00, kAny, "SMPTE-299M 3G HD Aud Ctrl 8"},
    {0xA1, 0x00, kAny, "SMPTE-299M 3G HD Aud Ctrl 7"},
    {0xA2, 0x00, kAny, "SMPTE-299M 3G HD Aud Ctrl 6"},
    {0xA3, 0x00, kAny, "SMPTE-299M 3G HD Aud Ctrl 5"},
    {0xA4, 0x00, kAny, "SMPTE-299M 3G HD Aud Data 8"},
    {0xA5, 0x00, kAny, "SMPTE-299M 3G HD Aud Data 7"},
    {0xA6, 0x00, kAny, "SMPTE-299M 3G HD Aud Data 6"},
    {0xA7, 0x00, kAny, "SMPTE-299M 3G HD Aud Data 5"},
    {0xD1, 0x00, kAny, "ORVU QA F1 Test Packet"},
    {0xD2, 0x00, kAny, "ORVU QA F1 Test Packet"},
    {0xD3, 0x00, kAny, "ORVU QA F2 Test Packet"},
    {0xE0, 0x00, kAny, "SMPTE-299M HD Aud Ctrl 4"},
    {0xE1, 0x00, kAny, "SMPTE-299M HD Aud Ctrl 3"},
    {0xE2, 0x00, kAny, "SMPTE-299M HD Aud Ctrl 2"},
    {0xE3, 0x00, kAny, "SMPTE-299M HD Aud Ctrl 1"},
    {0xE4, 0x00, kAny, "SMPTE-299M HD Aud Data 4"},
    {0xE5, 0x00, kAny, "SMPTE-299M HD Aud Data 3"},
    {0xE6, 0x00, kAny, "SMPTE-299M HD Aud Data 2"},
    {0xE7, 0x00, kAny, "SMPTE-299M HD Aud Data 1"},
    {0xEC, 0x00, kAny, "SMPTE-272M SD Aud Ctrl 4"},
    {0xED, 0x00, kAny, "SMPTE-272M SD Aud Ctrl 3"},
    {0xEE, 0x00, kAny, "SMPTE-272M SD Aud Ctrl 2"},
    {0xEF, 0x00, kAny, "SMPTE-272M SD Aud Ctrl 1"},
    {0xF0, 0x00, kAny, "SMPTE-315 Camera Position"},
    {0xF4, 0x00, kAny, "RP-165 Error Detect/Checkwords"},
    {0xF8, 0x00, kAny, "SMPTE-272M SD Aud Ext Data 4"},
    {0xF9, 0x00, kAny, "SMPTE-272M SD Aud Data 4"},
    {0xFA, 0x00, kAny, "SMPTE-272M SD Aud Ext Data 3"},
    {0xFB, 0x00, kAny, "SMPTE-272M SD Aud Data 3"},
    {0xFC, 0x00, kAny, "SMPTE-272M SD Aud Ext Data 2"},
    {0xFD, 0x00, kAny, "SMPTE-272M SD Aud Data 2"},
    {0xFE, 0x00, kAny, "SMPTE-272M SD Aud Ext Data 1"},
    {0xFF, 0x00, kAny, "SMPTE-272M SD Aud Data 1"},
};

} // namespace

// A link outside the table reads "?". The functions below give an empty string instead.
const std::string& ORVUAncDataLinkToString(ORVUAncDataLink value, bool compact)
{
    static const ValueTexts texts(kLinkTexts, "?");
    return texts.text(value, compact);
}
// An unknown stream gives an empty text, so a location shows two separators side by side, as in
// "A||Y".
const std::string& ORVUAncDataStreamToString(ORVUAncDataStream value, bool compact)
{
    static const ValueTexts texts(kStreamTexts);
    return texts.text(value, compact);
}
const std::string& ORVUAncDataChannelToString(ORVUAncDataChannel value, bool compact)
{
    static const ValueTexts texts(kChannelTexts);
    return texts.text(value, compact);
}
const std::string& ORVUAncDataSpaceToString(ORVUAncDataSpace value, bool compact)
{
    static const ValueTexts texts(kSpaceTexts);
    return texts.text(value, compact);
}
const std::string& ORVUAncDataCodingToString(ORVUAncDataCoding value, bool compact)
{
    static const ValueTexts texts(kCodingTexts);
    return texts.text(value, compact);
}
const std::string& ORVUAncBufferFormatToString(ORVUAncBufferFormat value, bool compact)
{
    static const ValueTexts texts(kBufferFormatTexts);
    return texts.text(value, compact);
}
const std::string& AncChannelSearchSelectToString(AncChannelSearchSelect value, bool compact)
{
    static const ValueTexts texts(kSearchSelectTexts);
    return texts.text(value, compact);
}
// Both forms come from kTypeTexts: compact selects the readable name, otherwise the enumerator's
// own name is returned.
const std::string& ORVUAncDataTypeToString(ORVUAncDataType value, bool compact)
{
    static const ValueTexts texts(kTypeTexts);
    return texts.text(value, compact);
}

namespace {

using orvuanc::appendDecimal;

void appendLineNumber(std::string& text, uint16_t line)
{
    switch (line)
    {
    case ORVU_ANCLINE_UNKNOWN: text += "UNKN"; return;
    case ORVU_ANCLINE_OVERFLOW: text += "OVFL"; return;
    case ORVU_ANCLINE_ANYVANC: text += "VANC"; return;
    case ORVU_ANCLINE_UNSPECIFIED: text += "UNSP"; return;
    default: text += 'L'; appendDecimal(text, line); return;
    }
}

// Compares the offset exactly as given, so a caller whose value may have bits above the low twelve
// has to mask them first, as appendLocation does. An ordinary offset of 1920 becomes "+1920".
void appendHorizOffset(std::string& text, uint16_t offset)
{
    switch (offset)
    {
    case ORVU_ANCHOFF_UNKNOWN: text += "UNKN"; return;
    case ORVU_ANCHOFF_OVERFLOW: text += "OVFL"; return;
    case ORVU_ANCHOFF_ANYVANC: text += "VANC"; return;
    case ORVU_ANCHOFF_ANYHANC: text += "HANC"; return;
    case ORVU_ANCHOFF_UNSPECIFIED: text += "UNSP"; return;
    default: text += '+'; appendDecimal(text, offset); return;
    }
}

} // namespace

std::string ORVUAncLineNumberToString(uint16_t line)
{
    std::string text;
    appendLineNumber(text, line);
    return text;
}

std::string ORVUAncHorizOffsetToString(uint16_t offset)
{
    std::string text;
    appendHorizOffset(text, offset);
    return text;
}

// ---- location

namespace {

// Hex digits appended to a text (see orvuhextext.h).
using orvuanc::appendHex;

// Joins link, stream, channel, line and offset with '|', as in "A|DS1|Y|L10|VANC". The compact
// flag changes the first three only; line and offset have a single form.
void appendLocation(std::string& text, const ORVUAncDataLoc& location, bool compact)
{
    text += ORVUAncDataLinkToString(location.link, compact);
    text += '|';
    text += ORVUAncDataStreamToString(location.stream, compact);
    text += '|';
    text += ORVUAncDataChannelToString(location.channel, compact);
    text += '|';
    appendLineNumber(text, location.lineNumber);
    text += '|';
    // Only the low twelve bits take part, just as in CompareWithInfo.
    appendHorizOffset(text, location.horizOffset & 0xFFF);
}

} // namespace

// Builds the whole text first and inserts it once, so a field width set on the stream applies to
// the location as a whole and not to its first part.
std::ostream& ORVUAncDataLoc::Print(std::ostream& stream, bool compact) const
{
    return stream << ORVUAncDataLocToString(*this, compact);
}

std::ostream& operator<<(std::ostream& stream, const ORVUAncDataLoc& location)
{
    return location.Print(stream, true);
}

std::string ORVUAncDataLocToString(const ORVUAncDataLoc& location, bool compact)
{
    std::string text;
    appendLocation(text, location, compact);
    return text;
}

// Returns the differing fields as one line, parted by ", ", or an empty string when the locations
// match. Callers use the empty string as the sign of equality.
std::string ORVUAncDataLoc::CompareWithInfo(const ORVUAncDataLoc& other) const
{
    std::vector<std::string> differences;
    if (link != other.link)
        differences.push_back("Link " + ORVUAncDataLinkToString(link) + " != " +
                              ORVUAncDataLinkToString(other.link));
    if (stream != other.stream)
        differences.push_back(ORVUAncDataStreamToString(stream) + " != " +
                              ORVUAncDataStreamToString(other.stream));
    if (channel != other.channel)
        differences.push_back("Data Channel " + ORVUAncDataChannelToString(channel) + " != " +
                              ORVUAncDataChannelToString(other.channel));
    // Prints plain numbers, so special line values appear here as their decimal value and not as
    // the words used by appendLineNumber.
    if (lineNumber != other.lineNumber)
        differences.push_back("Line " + std::to_string(lineNumber) + " != " +
                              std::to_string(other.lineNumber));
    // An offset whose low twelve bits are 0 matches any other: 0 against 1920 is no difference,
    // while 1916 against 1920 is reported.
    const uint16_t mine = horizOffset & 0xFFF, theirs = other.horizOffset & 0xFFF;
    if (mine && theirs && mine != theirs)
        differences.push_back("HOffset " + std::to_string(mine) + " != " + std::to_string(theirs));
    std::string text;
    for (size_t i = 0; i < differences.size(); ++i)
        text += (i ? ", " : "") + differences[i];
    return text;
}

// ---- packet

std::ostream& operator<<(std::ostream& stream, const ORVUAncDIDSIDPair& pair)
{
    // Writes the two IDs without a separator other than the 'x' before each: DID 0x61 with SID
    // 0x01 reads "x61x01".
    return stream << "x" << orvuanc::hex(pair.first, 2, false) << "x"
                  << orvuanc::hex(pair.second, 2, false);
}

namespace {

// The name of a DID/SID pair; empty when it has none.
const char* didSidName(uint8_t did, uint8_t sid)
{
    // Both ends of the SID range are included, so DID 0x45 with SID 0x09 still has a name and SID
    // 0x0A has none. The result points at a string literal and need not be freed.
    for (const DIDSIDName& row : kDIDSIDNames)
        if (row.did == did && sid >= row.sidLow && sid <= row.sidHigh)
            return row.text;
    return "";
}

} // namespace

// Gives an empty string for a pair that the table does not name.
std::string ORVUAncillaryData::DIDSIDToString(uint8_t did, uint8_t sid)
{
    return didSidName(did, sid);
}

std::string ORVUAncillaryData::IDAsString() const { return DIDSIDToString(GetDID(), GetSID()); }

// Formed by appending to one string: lists print this per packet in the per-frame reports.
void orvuanc::appendPacketText(std::string& text, const ORVUAncillaryData& packet, uint16_t maxPayloadBytes)
{
    // The bracketed part holds coding, location, IDs, checksum and DC in a fixed order, for
    // example "x61x01|CS27|DC=4" from the IDs on. Frame ID, buffer format and name follow only
    // when there is something to show, so a reader of the text cannot rely on a fixed number of
    // fields.
    text += '[';
    text += ORVUAncDataCodingToString(packet.GetDataCoding());
    text += '|';
    appendLocation(text, packet.GetDataLocation(), true);
    const ORVUAncDIDSIDPair ids = packet.GetDIDSIDPair();
    text += "|x";
    appendHex(text, ids.first, 2);
    text += 'x';
    appendHex(text, ids.second, 2);
    text += "|CS";
    appendHex(text, packet.GetChecksum(), 2);
    text += "|DC=";
    appendDecimal(text, packet.GetDC());
    // A frame ID of 0 counts as not set and is left out.
    if (packet.GetFrameID())
    {
        text += "|FRx";
        appendHex(text, packet.GetFrameID(), 8);
    }
    const ORVUAncBufferFormat format = packet.GetBufferFormat();
    // The range test leaves out the unknown format and also values outside the table, which would
    // otherwise add an empty field.
    if (format >= ORVUAncBufferFormat_FBVANC && format <= ORVUAncBufferFormat_RTP)
    {
        text += '|';
        text += ORVUAncBufferFormatToString(format);
    }
    const char* const name = didSidName(packet.GetDID(), packet.GetSID());
    if (*name)
    {
        text += '|';
        text += name;
    }
    text += ']';
    const uint8_t* bytes = packet.GetPayloadData();
    // A limit of 0 or a null payload ends the text at the closing bracket.
    if (maxPayloadBytes && bytes)
    {
        const uint32_t shown = std::min<uint32_t>(packet.GetDC(), maxPayloadBytes);
        text += ": ";
        size_t at = text.size();
        // Makes room for two digits per byte and then writes them in place, so at must move by 2
        // for each byte to stay within the added part.
        text.resize(at + 2 * size_t(shown));
        for (uint32_t i = 0; i < shown; ++i, at += 2)
            orvuhex::upper(&text[at], bytes[i], 2);
        // Marks a shortened payload: with DC 40 and a limit of 32, 64 digits are followed by
        // "...". With DC 32 nothing is added.
        if (packet.GetDC() > shown)
            text += "...";
    }
}

std::string ORVUAncillaryData::AsString(uint16_t maxPayloadBytes) const
{
    std::string text;
    // Room for the fields and the shown payload: one allocation.
    text.reserve(128 + 2 * size_t(std::min<uint32_t>(GetDC(), maxPayloadBytes)));
    orvuanc::appendPacketText(text, *this, maxPayloadBytes);
    return text;
}

std::ostream& orvuanc::operator<<(std::ostream& stream, const PacketText& text)
{
    // Keeps its capacity between calls, so repeated reports on a thread seldom allocate, and being
    // thread_local it needs no lock. The text must be cleared before each use, and
    // appendPacketText must not stream a PacketText itself, since that would overwrite the string
    // being built.
    static thread_local std::string scratch;
    scratch.clear();
    appendPacketText(scratch, text.packet, text.maxPayloadBytes);
    return stream << scratch;
}

// Limits the payload to its first 32 bytes; AsString takes the limit from the caller.
std::ostream& operator<<(std::ostream& stream, const ORVUAncillaryData& packet)
{
    return stream << orvuanc::packetText(packet, 32);
}

// Writes one labelled field per line, for reading rather than for the one-line logs. The last line
// is left without a newline unless the payload follows.
std::ostream& ORVUAncillaryData::Print(std::ostream& stream, bool dumpPayload) const
{
    using orvuanc::hex;
    stream << "Type:\t\t" << IDAsString() << "\n"
           << "DID:\t\t" << hex(GetDID()) << "\n"
           << "SID:\t\t" << hex(GetSID()) << "\n"
           << "DC:\t\t" << GetDC() << "\n"
           << "CS:\t\t" << hex(GetChecksum()) << "\n"
           << "Loc:\t\t" << GetDataLocation() << "\n"
           << "Coding:\t\t" << ORVUAncDataCodingToString(GetDataCoding()) << "\n"
           << "Frame:\t\t" << hex(GetFrameID(), 8) << "\n"
           << "Format:\t\t" << ORVUAncBufferFormatToString(GetBufferFormat()) << "\n"
           << "Valid:\t\t" << (GotValidReceiveData() ? "Yes" : "No");
    // Closes the "Valid" line first, because DumpPayload starts its own row.
    if (dumpPayload)
    {
        stream << "\n";
        DumpPayload(stream);
    }
    return stream;
}

std::ostream& ORVUAncillaryData::DumpPayload(std::ostream& stream) const
{
    // A null payload gets a line of its own, whereas a payload with a count of 0 prints nothing at
    // all.
    const uint8_t* bytes = GetPayloadData();
    if (!bytes)
        return stream << "(NULL payload)\n";
    const uint32_t count = GetDC();
    // Breaks the payload into rows of 32 bytes, the first labelled and the others indented. 40
    // bytes give one full row and one of 8.
    for (uint32_t start = 0; start < count; start += 32)
    {
        stream << (start ? "\t\t   " : "Payload:\t");
        for (uint32_t i = start; i < std::min(count, start + 32); ++i)
        {
            stream << " " << orvuanc::hex(bytes[i], 2, false);
            // Adds a second space after bytes 3, 7, 11 and so on of a row, which sets them in
            // groups of four.
            if ((i - start) % 4 == 3)
                stream << " ";
        }
        stream << "\n";
    }
    return stream;
}

// Returns one line per difference, or an empty string when none is found. Frame ID and buffer
// format are not compared, so an empty result does not mean that those agree. The two flags leave
// out the location and the checksum.
std::string ORVUAncillaryData::CompareWithInfo(const ORVUAncillaryData& other,
                                               bool ignoreLocation, bool ignoreChecksum) const
{
    using orvuanc::hex;
    std::vector<std::string> lines;
    // Gives every line a fresh stream, so the number format set for the payload percentage cannot
    // leak into another line.
    auto line = [&lines](auto&& build) {
        std::ostringstream text;
        build(text);
        lines.push_back(text.str());
    };
    if (GetDID() != other.GetDID())
        line([&](std::ostream& s) { s << "DID mismatch: " << hex(GetDID()) << " != " << hex(other.GetDID()); });
    if (GetSID() != other.GetSID())
        line([&](std::ostream& s) { s << "SID mismatch: " << hex(GetSID()) << " != " << hex(other.GetSID()); });
    if (GetDC() != other.GetDC())
        line([&](std::ostream& s) { s << "DC mismatch: " << hex(GetDC(), 4) << " != " << hex(other.GetDC(), 4); });
    if (!ignoreChecksum && GetChecksum() != other.GetChecksum())
        line([&](std::ostream& s) {
            s << "CS mismatch: " << hex(GetChecksum()) << " != " << hex(other.GetChecksum());
        });
    if (!ignoreLocation)
    {
        // Relies on the location's own comparison returning an empty string for a match.
        const std::string where = GetDataLocation().CompareWithInfo(other.GetDataLocation());
        if (!where.empty())
            lines.push_back("Location mismatch: " + where);
    }
    if (GetDataCoding() != other.GetDataCoding())
        lines.push_back("DataCoding mismatch: " + ORVUAncDataCodingToString(GetDataCoding()) +
                        " != " + ORVUAncDataCodingToString(other.GetDataCoding()));
    const uint8_t* mine = GetPayloadData();
    const uint8_t* theirs = other.GetPayloadData();
    if (mine)
    {
        // Only the length that both packets have is compared, since reading further would run past
        // the shorter payload. Extra bytes show up in the DC line alone. If the other payload is
        // null, nothing is compared here.
        const uint32_t common = theirs ? std::min(GetDC(), other.GetDC()) : 0;
        uint32_t mismatched = 0, first = 0;
        // The increment is reached only for bytes that differ, and its old value is 0 just once,
        // which fixes first. Payloads 01 02 03 04 and 01 FF 03 FF give mismatched 2 and first 1,
        // reported as "2 of 4 (50.00%)" at offset 1.
        for (uint32_t i = 0; i < common; ++i)
            if (mine[i] != theirs[i] && mismatched++ == 0)
                first = i;
        if (mismatched)
            line([&](std::ostream& s) {
                // The share is taken of this packet's whole DC and not of the compared length. DC
                // cannot be 0 here, because a mismatch needs at least one byte.
                s << mismatched << " of " << GetDC() << " (" << std::fixed << std::setprecision(2)
                  << std::setw(5) << double(mismatched) * 100.0 / GetDC()
                  << "%) mismatched payload bytes, starting at offset " << first;
            });
    }
    std::string text;
    // Puts newlines between the lines only, so the text has none at its end.
    for (size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\n" : "") + lines[i];
    return text;
}
