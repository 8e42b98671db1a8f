// Vocabulary of ancillary data: where a packet sits in the video signal (link, stream, channel,
// line, horizontal offset), how it is coded, where it came from and what it carries, with the
// short and long texts of every value.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "orvustatus.h"

enum ORVUAncDataLink : int32_t
{
    ORVUAncDataLink_A = 0,
    ORVUAncDataLink_B = 1,
    ORVUAncDataLink_Unknown = 2,
};

enum ORVUAncDataStream : int32_t
{
    ORVUAncDataStream_1 = 0,
    ORVUAncDataStream_2 = 1,
    ORVUAncDataStream_3 = 2,
    ORVUAncDataStream_4 = 3,
    ORVUAncDataStream_Unknown = 4,
};

enum ORVUAncDataChannel : int32_t
{
    ORVUAncDataChannel_C = 0, // chroma samples
    ORVUAncDataChannel_Y = 1, // luma samples
    ORVUAncDataChannel_Unknown = 2,
};

enum ORVUAncDataSpace : int32_t
{
    ORVUAncDataSpace_VANC = 0,
    ORVUAncDataSpace_HANC = 1,
    ORVUAncDataSpace_Unknown = 2,
};

enum ORVUAncDataCoding : int32_t
{
    ORVUAncDataCoding_Digital = 0,
    ORVUAncDataCoding_Raw = 1, // analog line samples, one byte each
    ORVUAncDataCoding_Unknown = 2,
};

enum ORVUAncBufferFormat : int32_t
{
    ORVUAncBufferFormat_Unknown = 0,
    ORVUAncBufferFormat_FBVANC = 1, // VANC lines of a frame buffer
    ORVUAncBufferFormat_SDI = 2,    // device GUMP buffer
    ORVUAncBufferFormat_RTP = 3,    // ST 2110-40 payload
};

enum ORVUAncDataType : int32_t
{
    ORVUAncDataType_Unknown = 0,
    ORVUAncDataType_Smpte2016_3,
    ORVUAncDataType_Timecode_ATC,
    ORVUAncDataType_Timecode_VITC,
    ORVUAncDataType_Cea708,
    ORVUAncDataType_Cea608_Vanc,
    ORVUAncDataType_Cea608_Line21,
    ORVUAncDataType_Smpte352,
    ORVUAncDataType_Smpte2051,
    ORVUAncDataType_FrameStatusInfo524D,
    ORVUAncDataType_FrameStatusInfo5251,
    ORVUAncDataType_HDR_SDR,
    ORVUAncDataType_HDR_HDR10,
    ORVUAncDataType_HDR_HLG,
    ORVUAncDataType_Size,
};

// Which samples of a 4:2:2 line are searched for packets.
enum AncChannelSearchSelect : int32_t
{
    AncChannelSearch_Y = 0,
    AncChannelSearch_C = 1,
    AncChannelSearch_Both = 2,
};

// Special line numbers (11-bit values).
constexpr uint16_t ORVU_ANCLINE_UNKNOWN = 0;
constexpr uint16_t ORVU_ANCLINE_OVERFLOW = 2045;
constexpr uint16_t ORVU_ANCLINE_ANYVANC = 2046;
constexpr uint16_t ORVU_ANCLINE_UNSPECIFIED = 2047;

// Special horizontal offsets (12-bit values).
constexpr uint16_t ORVU_ANCHOFF_UNKNOWN = 0;
constexpr uint16_t ORVU_ANCHOFF_OVERFLOW = 0xFFC;
constexpr uint16_t ORVU_ANCHOFF_ANYVANC = 0xFFD;
constexpr uint16_t ORVU_ANCHOFF_ANYHANC = 0xFFE;
constexpr uint16_t ORVU_ANCHOFF_UNSPECIFIED = 0xFFF;

// Where a packet sits. A value with virtual comparison operations; the video space is derived
// from the horizontal offset.
class ORVUAncDataLoc
{
public:
    ORVUAncDataLoc(ORVUAncDataLink link = ORVUAncDataLink_Unknown,
                   ORVUAncDataStream stream = ORVUAncDataStream_1,
                   ORVUAncDataChannel channel = ORVUAncDataChannel_Unknown, uint16_t line = 0,
                   uint16_t horizOffset = 0)
        : link(link), stream(stream), channel(channel), lineNumber(line), horizOffset(horizOffset)
    {
    }

    // Success when link, stream, channel and line are equal and the offsets (low 12 bits) are
    // equal or one of them is 0 (unknown).
    virtual ORVUStatus Compare(const ORVUAncDataLoc& other) const;
    // The differences in words, joined by ", "; empty when none.
    virtual std::string CompareWithInfo(const ORVUAncDataLoc& other) const;

    ORVUAncDataSpace GetDataSpace() const;
    std::ostream& Print(std::ostream& stream, bool compact = true) const;

    ORVUAncDataLink link;
    ORVUAncDataStream stream;
    ORVUAncDataChannel channel;
    uint16_t lineNumber;
    uint16_t horizOffset;
};

std::ostream& operator<<(std::ostream& stream, const ORVUAncDataLoc& location);
std::string ORVUAncDataLocToString(const ORVUAncDataLoc& location, bool compact = true);

// Value texts; each returned text lives for the whole run. compact selects the short text.
const std::string& ORVUAncDataLinkToString(ORVUAncDataLink value, bool compact = true);
const std::string& ORVUAncDataStreamToString(ORVUAncDataStream value, bool compact = true);
const std::string& ORVUAncDataChannelToString(ORVUAncDataChannel value, bool compact = true);
const std::string& ORVUAncDataSpaceToString(ORVUAncDataSpace value, bool compact = true);
const std::string& ORVUAncDataCodingToString(ORVUAncDataCoding value, bool compact = true);
const std::string& ORVUAncBufferFormatToString(ORVUAncBufferFormat value, bool compact = true);
const std::string& AncChannelSearchSelectToString(AncChannelSearchSelect value,
                                                  bool compact = true);
const std::string& ORVUAncDataTypeToString(ORVUAncDataType value, bool compact = true);
std::string ORVUAncLineNumberToString(uint16_t line);
std::string ORVUAncHorizOffsetToString(uint16_t offset);
