/*
 * Converts the RTP payload header and the per-packet anc header between separate fields and 32-bit
 * words in network byte order. For the payload header, one getter and one setter hold the bit
 * layout of each word; the vector functions loop over them, and the buffer functions check the
 * size and then go through a vector. The packet header fits in one word and also converts to and
 * from an anc data location. Both classes print their fields for reports.
 */
#include "rtpancheaders.h"

#include <arpa/inet.h>
#include <ostream>
#include <string>

#include "ancreport.h"
#include "kvx3buffer.h"

namespace {

// Sets the length of both vector loops; the buffer size checks state the same length as 20 bytes,
// so the two must change together.
constexpr uint32_t kPayloadHeaderWords = 5;

} // namespace

// ---- payload header

bool ORVURTPAncPayloadHeader::IsNULL() const
{
    // A default-constructed header is not null, because its version starts at 2. This holds only
    // once every field, version included, has been read or set as zero.
    return !mVersion && !mPadding && !mExtension && !mMarker && !mCC && !mPayloadType &&
           !mSequenceNumber && !mTimeStamp && !mSyncSourceID && !mPayloadLength && !mAncCount &&
           !mFieldSignal;
}

bool ORVURTPAncPayloadHeader::IsValid() const
{
    // Field signal 1 is the one value refused. A header read from zeroed memory fails on version
    // 0.
    return mVersion == 2 && !IsNULL() && IsValidFieldSignal();
}

bool ORVURTPAncPayloadHeader::operator==(const ORVURTPAncPayloadHeader& other) const
{
    // Compares the whole 32-bit sequence number, so consecutive packets of one stream differ even
    // when all else matches.
    return mVersion == other.mVersion && mPadding == other.mPadding &&
           mExtension == other.mExtension && mMarker == other.mMarker && mCC == other.mCC &&
           mPayloadType == other.mPayloadType && mSequenceNumber == other.mSequenceNumber &&
           mTimeStamp == other.mTimeStamp && mSyncSourceID == other.mSyncSourceID &&
           mPayloadLength == other.mPayloadLength && mAncCount == other.mAncCount &&
           mFieldSignal == other.mFieldSignal;
}

bool ORVURTPAncPayloadHeader::GetPacketHeaderULWordForIndex(uint32_t index, uint32_t& word) const
{
    uint32_t value = 0;
    switch (index)
    {
    case 0:
        // The masks keep a wide field from spilling into its neighbour. With version 2, the marker
        // set, payload type 100 and sequence number 1, the word is 0x80E40001 before the byte
        // swap. Only the low half of the sequence number goes here.
        value = uint32_t(mVersion & 3) << 30 | uint32_t(mPadding) << 29 | uint32_t(mExtension) << 28 |
                uint32_t(mCC & 0xF) << 24 | uint32_t(mMarker) << 23 |
                uint32_t(mPayloadType & 0x7F) << 16 | (mSequenceNumber & 0xFFFF);
        break;
    case 1: value = mTimeStamp; break;
    case 2: value = mSyncSourceID; break;
    // The high half of the sequence number is already in the upper 16 bits, so it needs no shift:
    // number 0x00010002 with length 20 gives 0x00010014.
    case 3: value = (mSequenceNumber & 0xFFFF0000) | mPayloadLength; break;
    // The low 22 bits are written as zero. Three packets and field signal 2 give 0x03800000.
    case 4: value = uint32_t(mAncCount) << 24 | uint32_t(mFieldSignal & 3) << 22; break;
    // An index past 4 still sets the output to 0, so the caller never sees an old value.
    default: word = 0; return false;
    }
    word = htonl(value);
    return true;
}

uint32_t ORVURTPAncPayloadHeader::GetPacketHeaderULWordForIndex(uint32_t index) const
{
    // The result of the other overload is dropped here, so an index past 4 returns 0, the same as
    // a header word that really is zero.
    uint32_t word = 0;
    GetPacketHeaderULWordForIndex(index, word);
    return word;
}

bool ORVURTPAncPayloadHeader::SetFromPacketHeaderULWordAtIndex(uint32_t index, uint32_t word)
{
    const uint32_t value = ntohl(word);
    switch (index)
    {
    case 0:
        mVersion = uint8_t(value >> 30);
        mPadding = (value >> 29) & 1;
        mExtension = (value >> 28) & 1;
        mCC = (value >> 24) & 0xF;
        mMarker = (value >> 23) & 1;
        mPayloadType = (value >> 16) & 0x7F;
        // Words 0 and 3 each replace only their own half of the sequence number and keep the
        // other, so they can be set in either order.
        mSequenceNumber = (mSequenceNumber & 0xFFFF0000) | (value & 0xFFFF);
        return true;
    case 1: mTimeStamp = value; return true;
    case 2: mSyncSourceID = value; return true;
    case 3:
        mSequenceNumber = (value & 0xFFFF0000) | (mSequenceNumber & 0xFFFF);
        mPayloadLength = uint16_t(value);
        return true;
    case 4:
        // The low 22 bits of this word are not kept, so they do not survive a read followed by a
        // write.
        mAncCount = uint8_t(value >> 24);
        mFieldSignal = (value >> 22) & 3;
        return true;
    default: return false;
    }
}

bool ORVURTPAncPayloadHeader::WriteToULWordVector(std::vector<uint32_t>& words, bool reset) const
{
    if (reset)
        words.clear();
    // Without reset, a shorter vector grows to five words, while a longer one keeps what follows
    // the header. This lets a header be rewritten in front of finished content.
    if (words.size() < kPayloadHeaderWords)
        words.resize(kPayloadHeaderWords, 0);
    for (uint32_t i = 0; i < kPayloadHeaderWords; ++i)
        words[i] = GetPacketHeaderULWordForIndex(i);
    return true;
}

bool ORVURTPAncPayloadHeader::WriteToBuffer(KVX3Buffer& buffer, uint32_t wordOffset) const
{
    // The offset counts 32-bit words, so offset 3 needs 12 + 20 = 32 bytes. The 4ull makes the sum
    // 64 bits wide; in 32 bits a large offset could wrap round and pass the check.
    if (buffer.IsNULL() || buffer.GetByteCount() < 4ull * wordOffset + 20)
        return false;
    std::vector<uint32_t> words;
    WriteToULWordVector(words);
    return buffer.PutU32s(words, wordOffset);
}

bool ORVURTPAncPayloadHeader::ReadFromULWordVector(const std::vector<uint32_t>& words)
{
    // The length is checked before any field is set, so a short vector leaves the header as it
    // was. Words after the fifth are ignored.
    if (words.size() < kPayloadHeaderWords)
        return false;
    for (uint32_t i = 0; i < kPayloadHeaderWords; ++i)
        if (!SetFromPacketHeaderULWordAtIndex(i, words[i]))
            return false;
    return true;
}

bool ORVURTPAncPayloadHeader::ReadFromBuffer(const KVX3Buffer& buffer)
{
    if (buffer.IsNULL() || buffer.GetByteCount() < 20)
        return false;
    std::vector<uint32_t> words;
    if (!buffer.GetU32s(words, 0, kPayloadHeaderWords))
        return false;
    return ReadFromULWordVector(words);
}

bool ORVURTPAncPayloadHeader::BufferStartsWithRTPHeader(const KVX3Buffer& buffer)
{
    if (buffer.IsNULL())
        return false;
    // Reads into a temporary header and keeps nothing. A buffer that starts with 0xFF, as GUMP
    // packets do, decodes to version 3 and is refused.
    ORVURTPAncPayloadHeader header;
    return header.ReadFromBuffer(buffer) && header.IsValid();
}

const char* ORVURTPAncPayloadHeader::FieldSignalToString(uint8_t signal)
{
    static const char* const kTexts[] = {"p/noF", "BAD", "i/F1", "i/F2"};
    // The mask keeps the index inside the four texts for any argument.
    return kTexts[signal & 3];
}

std::ostream& ORVURTPAncPayloadHeader::Print(std::ostream& stream) const
{
    using orvuanc::hex;
    // Both branches must give the same text, so a change to a label, width or order in one has to
    // be made in the other.
    if (orvuhex::plainStream(stream))
    {
        // The same text formed in one string: lists report every RTP packet's header.
        using orvuanc::appendDecimal;
        using orvuanc::appendHex;
        std::string text;
        text.reserve(160);
        text += "0x";
        // Swapped back to host order so that the hex digits start with the version bits.
        appendHex(text, ntohl(GetPacketHeaderULWordForIndex(0)), 8);
        text += ": V=";
        appendDecimal(text, mVersion);
        text += " P=";
        appendDecimal(text, mPadding);
        text += " X=";
        appendDecimal(text, mExtension);
        text += " CC=";
        appendDecimal(text, mCC);
        text += " M=";
        text += mMarker ? "EOF" : "0";
        text += " PT=0x";
        appendHex(text, mPayloadType, 2);
        text += " Seq#=0x";
        appendHex(text, mSequenceNumber, 8);
        text += " TS=0x";
        appendHex(text, mTimeStamp, 8);
        text += " SSRC=0x";
        appendHex(text, mSyncSourceID, 8);
        text += " PayLen=";
        appendDecimal(text, mPayloadLength);
        text += " AncCnt=";
        appendDecimal(text, mAncCount);
        text += " F=";
        text += FieldSignalToString(mFieldSignal);
        if (!IsValid())
            text += " (invalid)";
        return stream.write(text.data(), std::streamsize(text.size()));
    }
    // The one-byte fields are cast to unsigned because a stream would print a uint8_t as a
    // character.
    stream << hex(ntohl(GetPacketHeaderULWordForIndex(0)), 8) << ": V=" << unsigned(mVersion)
           << " P=" << unsigned(mPadding) << " X=" << unsigned(mExtension) << " CC=" << unsigned(mCC)
           << " M=" << (mMarker ? "EOF" : "0") << " PT=" << hex(mPayloadType, 2)
           << " Seq#=" << hex(mSequenceNumber, 8) << " TS=" << hex(mTimeStamp, 8)
           << " SSRC=" << hex(mSyncSourceID, 8) << " PayLen=" << mPayloadLength
           << " AncCnt=" << unsigned(mAncCount) << " F=" << FieldSignalToString(mFieldSignal);
    if (!IsValid())
        stream << " (invalid)";
    return stream;
}

std::ostream& operator<<(std::ostream& stream, const ORVURTPAncPayloadHeader& header)
{
    return header.Print(stream);
}

// ---- packet header

uint32_t ORVURTPAncPacketHeader::GetULWord() const
{
    uint32_t value = uint32_t(mCBit) << 31 | uint32_t(mLineNumber & 0x7FF) << 20 |
                     uint32_t(mHorizOffset & 0xFFF) << 8 | uint32_t(mSBit) << 7;
    if (mSBit)
        value |= mStreamNumber & 0x7F;
    return htonl(value);
}

bool ORVURTPAncPacketHeader::SetFromULWord(uint32_t word)
{
    const uint32_t value = ntohl(word);
    if (value & 0x80000000u)
        SetCChannel();
    else
        SetYChannel();
    SetLineNumber(uint16_t((value >> 20) & 0x7FF));
    SetHorizOffset(uint16_t((value >> 8) & 0xFFF));
    // The number is stored even when the S bit is clear. GetULWord then leaves it out, so such a
    // word does not come back bit for bit.
    SetStreamNumber(uint8_t(value & 0x7F));
    SetDataStreamFlag((value >> 7) & 1);
    return true;
}

ORVURTPAncPacketHeader& ORVURTPAncPacketHeader::SetFrom(const ORVUAncDataLoc& location)
{
    // The unsigned casts let one upper limit test each value, since a negative one would become
    // very large.
    const uint32_t link = uint32_t(location.link), stream = uint32_t(location.stream);
    mCBit = location.channel == ORVUAncDataChannel_C;
    // The link is looked at first: a value of 0 or 1 becomes the stream number whatever the data
    // stream is, so link 1 with stream 2 gives number 1. The data stream counts only for other
    // links. If neither is in range, the S bit is clear and the number is 0.
    mSBit = link <= 1 || stream <= 3;
    mStreamNumber = uint8_t(link <= 1 ? link : (stream <= 3 ? stream : 0));
    mLineNumber = location.lineNumber & 0x7FF;
    mHorizOffset = location.horizOffset & 0xFFF;
    return *this;
}

ORVUAncDataLoc ORVURTPAncPacketHeader::AsDataLocation() const
{
    // Link A and data stream 1 are what a header without the S bit maps to.
    ORVUAncDataLoc location(ORVUAncDataLink_A, ORVUAncDataStream_1,
                            IsCBitSet() ? ORVUAncDataChannel_C : ORVUAncDataChannel_Y,
                            GetLineNumber(), GetHorizOffset());
    if (IsSBitSet())
    {
        location.stream = ORVUAncDataStream(GetStreamNumber());
        // Number 1 also selects link B, which mirrors SetFrom storing the link value as the stream
        // number.
        if (GetStreamNumber() == 1)
            location.link = ORVUAncDataLink_B;
    }
    return location;
}

bool ORVURTPAncPacketHeader::ReadFromULWordVector(const std::vector<uint32_t>& words, uint32_t index)
{
    // A bad index leaves the header unchanged.
    if (index >= words.size())
        return false;
    return SetFromULWord(words[index]);
}

bool ORVURTPAncPacketHeader::WriteToULWordVector(std::vector<uint32_t>& words, bool reset) const
{
    if (reset)
        words.clear();
    // Appends by default, unlike the payload header's function, so packet headers can be added
    // behind words already gathered.
    words.push_back(GetULWord());
    return true;
}

std::ostream& ORVURTPAncPacketHeader::Print(std::ostream& stream) const
{
    return stream << orvuanc::hex(GetULWord(), 8) << ": C=" << unsigned(mCBit)
                  << " Line=" << mLineNumber << " HOff=" << mHorizOffset
                  << " S=" << unsigned(mSBit) << " Strm=" << unsigned(mStreamNumber);
}

std::ostream& operator<<(std::ostream& stream, const ORVURTPAncPacketHeader& header)
{
    return header.Print(stream);
}
