// A packet in an ST 2110-40 payload: its header word, then DID, SID, DC, user data words and
// checksum word as 10-bit words in one bit stream, most significant bit first, padded with zero
// bits to a whole 32-bit word.
#include <arpa/inet.h>
#include <new>

#include "ancillarydata.h"
#include "ancreport.h"
#include "kvx3publicinterface.h"
#include "rtpancheaders.h"

namespace {

// The receiver takes DC from the low eight bits of its 10-bit word, so no packet in this form can
// carry more.
constexpr uint32_t kMaxRtpDC = 255;

} // namespace

// Reads one packet whose header word is words[index], with the data words in network byte order,
// and moves index forward as it goes. Once the unpacking has run, index lies past the bits used
// even if a later check fails, so the caller can go on from there. The packet is cleared first; a
// failure further on can leave some fields set.
ORVUStatus ORVUAncillaryData::InitWithReceivedData(const std::vector<uint32_t>& words,
                                                   uint32_t& index, bool ignoreChecksum)
{
    using orvuanc::hex;
    Clear();
    const uint32_t count = uint32_t(std::min<size_t>(words.size(), UINT32_MAX));
    // Captures by reference, so each of its two uses reports the index as it stands at that
    // moment: the header word or the one after it.
    auto indexError = [&]() {
        ORVU_ANCDATA_REPORT_TO(ORVU_DebugUnit_Anc2110Rcv, ORVU_DebugSeverity_Error,
                               "InitWithReceivedData", [&](std::ostream& s) {
                                   s << "Index error: [" << index << "] past end of [" << count
                                     << "] element buffer";
                               });
        return ORVU_STATUS_RANGE;
    };
    if (index >= count)
        return indexError();
    ORVURTPAncPacketHeader header;
    if (!header.ReadFromULWordVector(words, index))
    {
        ORVU_ANCDATA_REPORT_TO(ORVU_DebugUnit_Anc2110Rcv, ORVU_DebugSeverity_Error,
                               "InitWithReceivedData", [&](std::ostream& s) {
                                   s << "ORVURTPAncPacketHeader::ReadFromULWordVector failed at ["
                                     << index << "]";
                               });
        return ORVU_STATUS_FAIL;
    }
    const ORVUAncDataLoc location = header.AsDataLocation();
    // Steps over the header word. At least one more word has to follow, since DID, SID and DC
    // alone need 30 bits.
    ++index;
    if (index >= count)
        return indexError();

    // The setters run in order and stop at the first failure.
    const char* failedSetter = nullptr;
    ORVUStatus status = SetLocationVideoLink(location.link);
    if (status < 0)
        failedSetter = "SetLocationVideoLink";
    if (!failedSetter && (status = SetLocationDataStream(location.stream)) < 0)
        failedSetter = "SetLocationDataStream";
    if (!failedSetter && (status = SetLocationDataChannel(location.channel)) < 0)
        failedSetter = "SetLocationDataChannel";
    if (!failedSetter && (status = SetLocationHorizOffset(location.horizOffset)) < 0)
        failedSetter = "SetLocationHorizOffset";
    if (!failedSetter && (status = SetLocationLineNumber(location.lineNumber)) < 0)
        failedSetter = "SetLocationLineNumber";
    if (failedSetter)
    {
        ORVU_ANCDATA_REPORT_TO(ORVU_DebugUnit_Anc2110Rcv, ORVU_DebugSeverity_Error,
                               "InitWithReceivedData", [&](std::ostream& s) {
                                   s << failedSetter << " failed, dataLoc: " << location;
                               });
        return status;
    }

    // Unpack the 10-bit words: DID, SID, DC, DC user words, checksum word. A word that the
    // 32-bit words end inside keeps its bits at the top and ends the unpacking.
    std::vector<uint16_t> unpacked;
    // Room for the longest packet, 255 + 4 = 259 words, so the push_back calls below do not
    // reallocate.
    unpacked.reserve(kMaxRtpDC + 4);
    const uint32_t firstDataWord = index;
    // Widened before the multiplication, since count * 32 can overflow 32 bits.
    const uint64_t totalBits = uint64_t(count - firstDataWord) * 32;
    uint64_t bit = 0; // bits used so far, from the top of words[firstDataWord]
    uint32_t wanted = 3; // grows to DC + 4 once DC is known
    bool partialLast = false;
    // Stops at the checksum word or at the end of the input, whichever comes first, so padding
    // bits after the checksum are not unpacked.
    while (unpacked.size() < wanted && bit < totalBits)
    {
        const uint32_t take = uint32_t(std::min<uint64_t>(10, totalBits - bit));
        const uint32_t at = firstDataWord + uint32_t(bit / 32);
        // Two neighbouring words are joined so that a 10-bit word lying across their border comes
        // out with one shift. At bit 30 the shift is 64 - 30 - 10 = 24, which takes the last two
        // bits of the first word and the top eight of the next. After the last word the lower half
        // is zero, which avoids a read past the end.
        const uint64_t pair = (uint64_t(ntohl(words[at])) << 32) | (at + 1 < count ? ntohl(words[at + 1]) : 0u);
        const uint32_t value = uint32_t(pair >> (64 - bit % 32 - take)) & ((1u << take) - 1);
        bit += take;
        partialLast = take < 10;
        // A whole word has take == 10 and is not shifted. If only two bits were left, with value
        // 3, they are stored as 0x300.
        unpacked.push_back(uint16_t(value << (10 - take)));
        // The count is in the low eight bits and the two above it are dropped: a DC word of 0x104
        // means 4 user words, so wanted becomes 8.
        if (unpacked.size() == 3)
            wanted = (unpacked[2] & 0xFF) + 4u;
    }
    // index now names the first 32-bit word not yet started; a word partly used counts too.
    index = firstDataWord + uint32_t((bit + 31) / 32);
    const uint32_t got = uint32_t(unpacked.size());
    if (got <= 3)
    {
        ORVU_ANCDATA_REPORT_TO(ORVU_DebugUnit_Anc2110Rcv, ORVU_DebugSeverity_Error,
                               "InitWithReceivedData", [&](std::ostream& s) {
                                   s << "Incomplete/bad packet:";
                                   if (got > 0) s << " DID=" << hex(unpacked[0] & 0xFF); else s << " NoDID";
                                   if (got > 1) s << " SID=" << hex(unpacked[1] & 0xFF); else s << " NoSID";
                                   if (got > 2) s << " DC=" << (unpacked[2] & 0xFF); else s << " NoDC";
                                   s << " NoCS -- only unpacked " << unpacked;
                               });
        return ORVU_STATUS_FAIL;
    }
    const uint32_t dc = unpacked[2] & 0xFF;
    // The count alone is not enough. With DC 0 and a single 32-bit data word, three whole words
    // and a two-bit rest are unpacked, so got equals dc + 4 although the checksum word is cut off;
    // partialLast catches that.
    const bool complete = got == dc + 4 && !partialLast;
    ORVU_ANCDATA_REPORT_TO(ORVU_DebugUnit_Anc2110Rcv, ORVU_DebugSeverity_Debug,
                           "InitWithReceivedData", [&](std::ostream& s) {
                               s << "Consumed " << index - firstDataWord << " ULWord(s), "
                                 << (complete ? "" : "NoCS, ") << "DC=" << dc << ", unpacked "
                                 << unpacked;
                           });
    // Every word up to and including a whole checksum word must be present.
    if (!complete)
    {
        ORVU_ANCDATA_REPORT_TO(ORVU_DebugUnit_Anc2110Rcv, ORVU_DebugSeverity_Error,
                               "InitWithReceivedData", [&](std::ostream& s) {
                                   // A word that was cut off counts as missing in the message.
                                   const uint32_t whole = partialLast ? got - 1 : got;
                                   s << "Incomplete/bad packet: " << whole << " U16s, but missing "
                                     << dc + 4 - whole << " byte(s), expected DC=" << dc
                                     << " -- DID=" << hex(unpacked[0] & 0xFF)
                                     << " SID=" << hex(unpacked[1] & 0xFF);
                               });
        return ORVU_STATUS_FAIL;
    }
    // The casts here and below keep the low eight bits and drop the two above them.
    SetDID(uint8_t(unpacked[0]));
    SetSID(uint8_t(unpacked[1]));
    if (dc)
    {
        status = AllocDataMemory(dc);
        if (status < 0)
            return status;
        for (uint32_t i = 0; i < dc; ++i)
            mPayload[i] = uint8_t(unpacked[3 + i]);
    }
    const uint16_t checksumWord = unpacked[dc + 3];
    // Comes after DID, SID and payload because the calculated checksum is made from the packet's
    // own fields. With ignoreChecksum a failure is logged as a warning and the packet is still
    // accepted.
    if (SetChecksum(uint8_t(checksumWord), true) < 0)
    {
        ORVU_ANCDATA_REPORT_TO(ORVU_DebugUnit_Anc2110Rcv,
                               ignoreChecksum ? ORVU_DebugSeverity_Warning : ORVU_DebugSeverity_Error,
                               "InitWithReceivedData", [&](std::ostream& s) {
                                   s << "SetChecksum=" << hex(checksumWord, 3) << " failed, calculated="
                                     << hex(Calculate9BitChecksum(), 3);
                               });
        if (!ignoreChecksum)
            return ORVU_STATUS_FAIL;
    }
    SetBufferFormat(ORVUAncBufferFormat_RTP);
    ORVU_ANCDATA_REPORT_TO(ORVU_DebugUnit_Anc2110Rcv, ORVU_DebugSeverity_Debug,
                           "InitWithReceivedData", [&](std::ostream& s) { s << orvuanc::packetText(*this, 64); });
    return ORVU_STATUS_SUCCESS;
}

// Appends one packet to words: a header word, then the packed data. Existing elements stay, so
// packets can be gathered in one vector. A packet that is not digital adds nothing and still
// returns success, which a caller can tell only by the unchanged size.
ORVUStatus ORVUAncillaryData::GenerateTransmitData(std::vector<uint32_t>& words)
{
    GeneratePayloadData();
    if (!IsDigital())
    {
        ORVU_ANCDATA_REPORT_TO(ORVU_DebugUnit_Anc2110Xmit, ORVU_DebugSeverity_Warning,
                               "GenerateTransmitData", [&](std::ostream& s) {
                                   s << "Analog/raw packet skipped/ignored: " << orvuanc::packetText(*this, 32);
                               });
        return ORVU_STATUS_SUCCESS;
    }
    // Has to precede the cast of DC to uint8_t below, which would turn 256 into 0.
    if (GetDC() > kMaxRtpDC)
    {
        ORVU_ANCDATA_REPORT_TO(ORVU_DebugUnit_Anc2110Xmit, ORVU_DebugSeverity_Error,
                               "GenerateTransmitData", [&](std::ostream& s) {
                                   s << "Data count exceeds 255: " << orvuanc::packetText(*this, 32);
                               });
        return ORVU_STATUS_RANGE;
    }
    // The order of filling is the order in the bit stream: DID, SID, DC, user words, checksum.
    std::vector<uint16_t> tenBit;
    tenBit.reserve(GetDC() + 4);
    tenBit.push_back(AddEvenParity(GetDID()));
    tenBit.push_back(AddEvenParity(GetSID()));
    tenBit.push_back(AddEvenParity(uint8_t(GetDC())));
    const ORVUStatus status = GetPayloadData(tenBit, true);
    if (status < 0)
    {
        ORVU_ANCDATA_REPORT_TO(ORVU_DebugUnit_Anc2110Xmit, ORVU_DebugSeverity_Error,
                               "GenerateTransmitData", [&](std::ostream& s) {
                                   s << "GetPayloadData failed: " << orvuanc::packetText(*this, 32);
                               });
        return status;
    }
    tenBit.push_back(Calculate9BitChecksum());
    ORVU_ANCDATA_REPORT_TO(ORVU_DebugUnit_Anc2110Xmit, ORVU_DebugSeverity_Debug,
                           "GenerateTransmitData", [&](std::ostream& s) {
                               s << "From " << tenBit << " " << orvuanc::packetText(*this, 32);
                           });
    // Kept for the roll-back after a failed allocation and for the word count in the last report.
    const size_t origSize = words.size();
    // Rounds up to whole 32-bit words: DC 4 gives 8 words of 10 bits, and (80 + 31) / 32 = 3.
    const size_t packed = (10 * tenBit.size() + 31) / 32;
    try
    {
        // One word for the header plus the packed data. Reserving it all first means that a lack
        // of memory shows up before anything has been appended.
        words.reserve(origSize + 1 + packed);
        words.push_back(ORVURTPAncPacketHeader(GetDataLocation()).GetULWord());
        // Holds the bits not yet written in its lowest positions. Fewer than 32 remain before each
        // step, so at most 41 are pending and 64 bits suffice. Bits already written drift upwards
        // and are cut off by the cast to uint32_t. After four words bits is 40, so the top 32 go
        // out and 8 remain.
        uint64_t accumulator = 0;
        uint32_t bits = 0;
        for (uint16_t word : tenBit)
        {
            accumulator = (accumulator << 10) | (word & 0x3FF);
            bits += 10;
            if (bits >= 32)
            {
                bits -= 32;
                words.push_back(htonl(uint32_t(accumulator >> bits)));
            }
        }
        // Moves the rest to the top of a last word, with zeros below. For DC 4, 16 of the 80 bits
        // are left and are shifted by 16. When bits is 0 no word may be added, or the length would
        // exceed packed.
        if (bits)
            words.push_back(htonl(uint32_t(accumulator << (32 - bits))));
    }
    catch (const std::bad_alloc&)
    {
        // Leaves the caller's vector with just the elements it came with.
        words.resize(origSize);
        return ORVU_STATUS_MEMORY;
    }
    ORVU_ANCDATA_REPORT_TO(ORVU_DebugUnit_Anc2110Xmit, ORVU_DebugSeverity_Debug,
                           "GenerateTransmitData", [&](std::ostream& s) {
                               s << (origSize ? "Appended " : "Generated ") << words.size() - origSize
                                 << " 32-bit words from " << orvuanc::packetText(*this, 32);
                           });
    return ORVU_STATUS_SUCCESS;
}
