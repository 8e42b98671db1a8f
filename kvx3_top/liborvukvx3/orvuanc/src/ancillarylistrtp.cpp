// A list to and from ST 2110-40 RTP payloads: grouping packets into RTP packets per field,
// writing or measuring them, and decoding one received RTP packet.
#include <ostream>

#include "ancillarydatafactory.h"
#include "ancillarylist.h"
#include "anctransmitbuffer.h"
#include "ancreport.h"
#include "kvx3buffer.h"
#include "rtpancheaders.h"

namespace {

// The header's count of anc packets has 8 bits, and the counts are kept as uint8_t, so 255 is the
// most one RTP packet can announce.
constexpr uint32_t kMaxAncPacketsPerField = 255;
constexpr uint32_t kMaxRtpContentBytes = 65532; // the header's 16-bit length, whole words
// 65532 is the largest multiple of 4 that fits in 16 bits, which gives 16383 words of content.
constexpr uint32_t kMaxRtpContentWords = kMaxRtpContentBytes / 4;
constexpr uint32_t kRtpHeaderWords = 5;

} // namespace

// Builds RTP contents without headers, one set per field, with a parallel vector giving the number
// of anc packets in each content. With multi-RTP transmit on, every anc packet gets its own
// content; otherwise a field's packets are joined into one. Packets over a limit are skipped and
// reported while the result stays successful, whereas a packet that fails to generate its data
// ends the loop and its error is returned.
ORVUStatus ORVUAncillaryList::GetRTPPackets(ORVUAncRTPPackets& f1Packets, ORVUAncRTPPackets& f2Packets,
                                            ORVUAncRTPCounts& f1Counts, ORVUAncRTPCounts& f2Counts,
                                            bool progressive, uint32_t f2StartLine)
{
    // The outputs are cleared, not appended to, so the vectors can be reused from call to call.
    f1Packets.clear();
    f2Packets.clear();
    f1Counts.clear();
    f2Counts.clear();
    struct Field
    {
        // Words gathered for the field: the whole field in single mode, just the current packet in
        // multi mode.
        std::vector<uint32_t> working;
        // Packets accepted for the field. It keeps rising in multi mode too, so the limit of 255
        // applies to the field and not to each RTP packet.
        uint32_t count = 0;
        ORVUAncRTPPackets* packets;
        ORVUAncRTPCounts* counts;
        const char* name;
    };
    Field fields[2] = {{{}, 0, &f1Packets, &f1Counts, "F1"}, {{}, 0, &f2Packets, &f2Counts, "F2"}};
    fields[0].working.reserve(kMaxRtpContentWords);
    if (!progressive)
        fields[1].working.reserve(kMaxRtpContentWords);
    const uint32_t total = CountAncillaryData();
    f1Packets.reserve(total);
    uint32_t droppedPackets = 0, droppedWords = 0;
    ORVUStatus result = ORVU_STATUS_SUCCESS;
    for (uint32_t i = 0; i < total; ++i)
    {
        ORVUAncillaryData* packet = GetAncillaryDataAtIndex(i);
        if (!packet)
            return ORVU_STATUS_NULL;
        const uint32_t number = i + 1;
        // Only digital packets go into RTP here. Analog and raw ones are left out without counting
        // as dropped, so they do not cause the overflow warning.
        if (!packet->IsDigital())
        {
            ORVU_ANCLIST_REPORT(ORVU_DebugUnit_ORVUAncList, ORVU_DebugSeverity_Debug, "GetRTPPackets",
                                [&](std::ostream& s) { s << "Skipped Pkt " << number << " of " << total << " -- Analog/Raw"; });
            continue;
        }
        // The split matches that of the GUMP path: a line equal to f2StartLine already belongs to
        // field 2, and progressive video has only field 1.
        const bool field2 = !progressive && packet->GetLocationLineNumber() >= f2StartLine;
        Field& field = fields[field2 ? 1 : 0];
        if (field.count >= kMaxAncPacketsPerField)
        {
            ++droppedPackets;
            ORVU_ANCLIST_REPORT(ORVU_DebugUnit_ORVUAncList, ORVU_DebugSeverity_Debug, "GetRTPPackets",
                                [&](std::ostream& s) {
                                    s << "Skipped pkt " << number << " of " << total
                                      << (field2 ? ": F2" : ", F1") << " RTP pkt count overflow: "
                                      << orvuanc::packetText(*packet, 16);
                                });
            continue;
        }
        // The length is noted before generating because GenerateTransmitData appends to the
        // vector, and the size of a packet is known only afterwards.
        const size_t before = field.working.size();
        const ORVUStatus status = packet->GenerateTransmitData(field.working);
        if (status < 0)
        {
            ORVU_ANCLIST_REPORT(ORVU_DebugUnit_ORVUAncList, ORVU_DebugSeverity_Error, "GetRTPPackets",
                                [&](std::ostream& s) {
                                    s << ORVUStatusToString(status) << ": Pkt " << number << " of " << total
                                      << " failed in GenerateTransmitData: " << ORVUStatusToString(status);
                                });
            result = status;
            break;
        }
        // An oversized result is rolled back to the noted length, so the content never ends in a
        // partial packet. With 16380 words present, a packet of 5 makes 16385, over 16383: the
        // vector returns to 16380 and 5 words count as dropped. The loop goes on, and a later
        // packet of 3 words would still fit.
        if (field.working.size() > kMaxRtpContentWords)
        {
            droppedWords += uint32_t(field.working.size() - before);
            field.working.resize(before);
            ++droppedPackets;
            ORVU_ANCLIST_REPORT(ORVU_DebugUnit_ORVUAncList, ORVU_DebugSeverity_Debug, "GetRTPPackets",
                                [&](std::ostream& s) {
                                    s << "Skipped pkt " << number << " of " << total << ": " << field.name
                                      << " RTP pkt length overflow: " << orvuanc::packetText(*packet, 16);
                                });
            continue;
        }
        ++field.count;
        if (AllowMultiRTPTransmit())
        {
            // The content is copied out and the working vector emptied, so the next packet starts
            // at 0 and has the full length limit to itself.
            field.packets->push_back(field.working);
            field.counts->push_back(1);
            field.working.clear();
            ORVU_ANCLIST_REPORT(ORVU_DebugUnit_Anc2110Xmit, ORVU_DebugSeverity_Debug, "GetRTPPackets",
                                [&](std::ostream& s) {
                                    s << field.name << " pkt " << field.count << ": ";
                                    PrintULWordsBE(s, field.packets->back()) << " (BigEndian)";
                                });
        }
    }
    // In single mode each field gets exactly one content, even when it holds no packets. An empty
    // field therefore still yields an RTP packet with only a header and a count of 0, while in
    // multi mode it yields none. After an error nothing is pushed here.
    if (result >= 0 && !AllowMultiRTPTransmit())
        for (Field& field : fields)
        {
            field.packets->push_back(field.working);
            field.counts->push_back(uint8_t(field.count));
        }
    if (droppedPackets || droppedWords)
        ORVU_ANCLIST_REPORT(ORVU_DebugUnit_ORVUAncList, ORVU_DebugSeverity_Warning, "GetRTPPackets",
                            [&](std::ostream& s) {
                                if (droppedPackets && droppedWords)
                                    s << "Overflow: " << droppedPackets << " pkts skipped, " << droppedWords
                                      << " U32s dropped";
                                else if (droppedWords)
                                    s << "Data overflow: " << droppedWords << " U32s dropped";
                                else
                                    s << "Packet overflow: " << droppedPackets << " pkts skipped";
                            });
    ORVU_ANCLIST_REPORT(ORVU_DebugUnit_Anc2110Xmit, ORVU_DebugSeverity_Debug, "GetRTPPackets",
                        [&](std::ostream& s) { s << "F1 (Content Only): " << f1Packets; });
    ORVU_ANCLIST_REPORT(ORVU_DebugUnit_Anc2110Xmit, ORVU_DebugSeverity_Debug, "GetRTPPackets",
                        [&](std::ostream& s) { s << "F2 (Content Only): " << f2Packets; });
    return result;
}

// Writes each content behind a fresh header, or only measures when the buffer is null. Both modes
// advance the offset in the same way, so a measured size is the size a write needs. The byte count
// is set at the very end and stays 0 on every error.
ORVUStatus ORVUAncillaryList::WriteRTPPackets(KVX3Buffer& buffer, uint32_t& byteCount,
                                              const ORVUAncRTPPackets& packets,
                                              const ORVUAncRTPCounts& counts, bool isField2,
                                              bool progressive)
{
    byteCount = 0;
    // The vectors are read in parallel by index, so they must have equal length.
    if (packets.size() != counts.size())
    {
        ORVU_ANCLIST_REPORT(ORVU_DebugUnit_ORVUAncList, ORVU_DebugSeverity_Error, "WriteRTPPackets",
                            [&](std::ostream& s) {
                                s << packets.size() << " RTP pkt(s) != " << counts.size() << " anc count(s)";
                            });
        return ORVU_STATUS_BAD_PARAM;
    }
    // The header's 16-bit length field cannot describe a longer content.
    for (const std::vector<uint32_t>& content : packets)
        if (content.size() > kMaxRtpContentWords)
        {
            ORVU_ANCLIST_REPORT(ORVU_DebugUnit_ORVUAncList, ORVU_DebugSeverity_Error, "WriteRTPPackets",
                                [&](std::ostream& s) {
                                    s << "RTP pkt content of " << content.size() * 4 << " bytes exceeds "
                                      << kMaxRtpContentBytes << " bytes";
                                });
            return ORVU_STATUS_BAD_PARAM;
        }
    const bool writing = !buffer.IsNULL();
    const size_t total = packets.size();
    uint32_t offset = 0;
    for (size_t k = 0; k < total; ++k)
    {
        const std::vector<uint32_t>& content = packets[k];
        const uint32_t contentBytes = uint32_t(content.size() * 4);
        ORVURTPAncPayloadHeader header;
        // Only the last RTP packet of the field carries the end mark.
        header.SetEndOfFieldOrFrame(k + 1 == total);
        // The sequence number field carries the size of this RTP packet in bytes, 20 header bytes
        // included, cut to 16 bits: 40 bytes of content give 60, and the maximum of 65532 gives
        // 65552, which wraps to 16.
        header.SetSequenceNumber((contentBytes + 20) & 0xFFFF);
        header.SetPayloadLength(uint16_t(contentBytes));
        header.SetAncPacketCount(counts[k]);
        // Field signal values follow the ST 2110-40 payload format: 0 for progressive, 2 for the
        // first field, 3 for the second.
        header.SetFieldSignal(progressive ? 0 : (isField2 ? 3 : 2));
        if (writing)
        {
            std::vector<uint32_t> headerWords;
            header.WriteToULWordVector(headerWords);
            // Offsets count 32-bit words, not bytes. A failed write returns at once, and RTP
            // packets written before it stay in the buffer.
            if (!buffer.PutU32s(headerWords, offset))
            {
                ORVU_ANCLIST_REPORT(ORVU_DebugUnit_ORVUAncList, ORVU_DebugSeverity_Error, "WriteRTPPackets",
                                    [&](std::ostream& s) {
                                        s << "RTP hdr WriteBuffer failed for buffer " << buffer
                                          << " at u32offset=" << offset << " for RTP pkt " << k + 1
                                          << " of " << total;
                                    });
                return ORVU_STATUS_FAIL;
            }
            const uint32_t headerOffset = offset;
            offset += kRtpHeaderWords;
            if (!buffer.PutU32s(content, offset))
            {
                ORVU_ANCLIST_REPORT(ORVU_DebugUnit_ORVUAncList, ORVU_DebugSeverity_Error, "WriteRTPPackets",
                                    [&](std::ostream& s) {
                                        s << "PutU32s failed writing " << content.size() << " U32s in buffer "
                                          << buffer << " at u32offset=" << offset << " for RTP pkt "
                                          << k + 1 << " of " << total;
                                    });
                return ORVU_STATUS_FAIL;
            }
            ORVU_ANCLIST_REPORT(ORVU_DebugUnit_ORVUAncList, ORVU_DebugSeverity_Debug, "WriteRTPPackets",
                                [&](std::ostream& s) {
                                    s << "PutU32s OK @u32offset=" << orvuanc::hex(headerOffset, 4) << ": "
                                      << header << " for RTP pkt " << k + 1 << " of " << total;
                                });
        }
        else
            offset += kRtpHeaderWords;
        offset += uint32_t(content.size());
        // Every RTP packet starts on an even word, that is on 8 bytes. With 4 content words the
        // offset goes from 0 to 9 and is raised to 10, so the byte count becomes 40. The pad word
        // is not written here; it keeps what the buffer held, which is zero after
        // GetIPTransmitData has cleared it. The header's length does not include it.
        if (offset & 1)
            ++offset;
    }
    byteCount = offset * 4;
    if (writing)
        ORVU_ANCLIST_REPORT(ORVU_DebugUnit_ORVUAncList, ORVU_DebugSeverity_Debug, "WriteRTPPackets",
                            [&](std::ostream& s) {
                                s << total << " RTP pkt(s), " << offset << " U32s (" << byteCount
                                  << " bytes) written for" << (isField2 ? " F2" : " F1")
                                  << (progressive ? " Prg" : " Int");
                            });
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUAncillaryList::GetIPTransmitData(KVX3Buffer& f1Buffer, KVX3Buffer& f2Buffer,
                                                bool progressive, uint32_t f2StartLine)
{
    // Clearing comes first, so a failure while grouping leaves zeroed buffers and not the previous
    // frame. It also supplies the zero pad words between RTP packets.
    orvuancZeroTransmitBuffer(f1Buffer);
    orvuancZeroTransmitBuffer(f2Buffer);
    // Sorting precedes grouping because the contents follow list order, and when a limit is
    // reached it is the packets later in that order that are refused first.
    SortListByLocation();
    ORVUAncRTPPackets f1Packets, f2Packets;
    ORVUAncRTPCounts f1Counts, f2Counts;
    ORVUStatus status = GetRTPPackets(f1Packets, f2Packets, f1Counts, f2Counts, progressive, f2StartLine);
    if (status < 0)
        return status;
    uint32_t bytes = 0;
    status = WriteRTPPackets(f1Buffer, bytes, f1Packets, f1Counts, false, progressive);
    // For progressive video the second buffer stays cleared: the empty field 2 content that
    // GetRTPPackets makes in single mode is not sent.
    if (status >= 0 && !progressive)
        status = WriteRTPPackets(f2Buffer, bytes, f2Packets, f2Counts, true, false);
    return status;
}

// Runs the same grouping as GetIPTransmitData and then WriteRTPPackets without a buffer, so the
// counts include headers and pad words. In single mode an empty list still needs 24 bytes per
// field: 5 header words rounded up to 6.
ORVUStatus ORVUAncillaryList::GetIPTransmitDataLength(uint32_t& f1ByteCount, uint32_t& f2ByteCount,
                                                      bool progressive, uint32_t f2StartLine)
{
    f1ByteCount = 0;
    f2ByteCount = 0;
    ORVUAncRTPPackets f1Packets, f2Packets;
    ORVUAncRTPCounts f1Counts, f2Counts;
    ORVUStatus status = GetRTPPackets(f1Packets, f2Packets, f1Counts, f2Counts, progressive, f2StartLine);
    if (status < 0)
        return status;
    // A buffer made without memory is null, which switches WriteRTPPackets to measuring.
    KVX3Buffer none;
    status = WriteRTPPackets(none, f1ByteCount, f1Packets, f1Counts, false, progressive);
    if (status >= 0 && !progressive)
        status = WriteRTPPackets(none, f2ByteCount, f2Packets, f2Counts, true, false);
    // On failure both counts go back to 0, so a size from field 1 is not mistaken for a complete
    // answer.
    if (status < 0)
        f1ByteCount = f2ByteCount = 0;
    return status;
}

// Decodes one RTP packet, header included, and appends its anc packets to the list. An empty
// vector, a null header or a count of 0 is treated as nothing to add and succeeds; an invalid
// header or a payload shorter than declared is an error. A failure partway keeps the packets
// already appended.
ORVUStatus ORVUAncillaryList::AddReceivedAncillaryData(const std::vector<uint32_t>& rtpWords)
{
    if (rtpWords.empty())
    {
        ORVU_ANCLIST_REPORT(ORVU_DebugUnit_ORVUAncList, ORVU_DebugSeverity_Warning, "AddReceivedAncillaryData",
                            [](std::ostream& s) { s << "Empty RTP data vector"; });
        return ORVU_STATUS_SUCCESS;
    }
    ORVU_ANCLIST_REPORT(ORVU_DebugUnit_ORVUAncList, ORVU_DebugSeverity_Debug, "AddReceivedAncillaryData",
                        [&](std::ostream& s) { PrintULWordsBE(s, rtpWords) << " (BigEndian)"; });
    ORVURTPAncPayloadHeader header;
    if (!header.ReadFromULWordVector(rtpWords))
    {
        ORVU_ANCLIST_REPORT(ORVU_DebugUnit_ORVUAncList, ORVU_DebugSeverity_Error, "AddReceivedAncillaryData",
                            [&](std::ostream& s) {
                                s << "ORVURTPAncPayloadHeader::ReadULWordVector failed, " << rtpWords.size() * 4
                                  << " header bytes";
                            });
        return ORVU_STATUS_FAIL;
    }
    // Reports the reason together with the header and hands the status back, so each early exit
    // below is a single return.
    auto warn = [&](const char* text, ORVUStatus status) {
        ORVU_ANCLIST_REPORT(ORVU_DebugUnit_ORVUAncList, ORVU_DebugSeverity_Warning, "AddReceivedAncillaryData",
                            [&](std::ostream& s) { s << text << header; });
        return status;
    };
    // The null test has to come before the validity test: a null header means there was no data
    // and counts as success, while an invalid one is a failure.
    if (header.IsNULL())
        return warn("No anc packets added: NULL RTP header: ", ORVU_STATUS_SUCCESS);
    if (!header.IsValid())
        return warn("RTP header invalid: ", ORVU_STATUS_FAIL);
    const uint32_t expected = header.GetPayloadLength() / 4u;
    // The subtraction is unsigned and relies on the header read above having refused vectors
    // shorter than 5 words.
    const uint32_t given = uint32_t(rtpWords.size() - kRtpHeaderWords);
    // Both numbers are content words without the header: a length of 40 expects 10, so a vector of
    // 14 words offers 9 and is refused. Extra words are accepted and cut off below.
    if (given < expected)
    {
        ORVU_ANCLIST_REPORT(ORVU_DebugUnit_ORVUAncList, ORVU_DebugSeverity_Error, "AddReceivedAncillaryData",
                            [&](std::ostream& s) {
                                s << "Expected " << expected << ", but only given " << given << " U32s: " << header;
                            });
        return ORVU_STATUS_BADBUFFERCOUNT;
    }
    const uint32_t ancCount = header.GetAncPacketCount();
    if (ancCount == 0)
        return warn("No Anc packets to append: ", ORVU_STATUS_SUCCESS);
    if (given == 0)
        return warn("No payload data yet non-zero packet count: ", ORVU_STATUS_FAIL);
    ORVU_ANCLIST_REPORT(ORVU_DebugUnit_ORVUAncList, ORVU_DebugSeverity_Debug, "AddReceivedAncillaryData",
                        [&](std::ostream& s) { s << header; });
    // Only the content the header declares is decoded: words after it belong to nothing.
    std::vector<uint32_t> trimmed;
    // A copy is made only when there are surplus words. With 10 expected and 18 given in total,
    // the first 15 are kept. The copy always holds at least the 5 header words, so an empty vector
    // reliably means that no trimming took place.
    if (rtpWords.size() > kRtpHeaderWords + expected)
        trimmed.assign(rtpWords.begin(), rtpWords.begin() + kRtpHeaderWords + expected);
    const std::vector<uint32_t>& declared = trimmed.empty() ? rtpWords : trimmed;
    const uint32_t before = CountAncillaryData();
    // Decoding starts right after the header. Nothing else in the loop moves this index, so
    // InitWithReceivedData has to advance it to the next packet.
    uint32_t index = kRtpHeaderWords;
    ORVUStatus status = ORVU_STATUS_SUCCESS;
    // Declared outside the loop, and counted from 1, because the failure report afterwards names
    // the packet at which decoding stopped.
    uint32_t number = 0;
    ORVUAncillaryData scratch;
    for (number = 1; number <= ancCount; ++number)
    {
        status = scratch.InitWithReceivedData(declared, index, IgnoreChecksumErrors());
        // A packet that cannot be decoded ends the loop, because the start of the next one is
        // known only from decoding this one.
        if (status < 0)
            break;
        ORVUAncillaryData* packet =
            ORVUAncillaryDataFactory::Create(ORVUAncillaryDataFactory::GuessAncillaryDataType(scratch), scratch);
        if (!packet)
        {
            status = ORVU_STATUS_NULL;
            break;
        }
        packet->SetBufferFormat(ORVUAncBufferFormat_RTP);
        // Every packet from this RTP packet gets the same frame ID, the header's time stamp, which
        // keeps them together as one frame.
        packet->SetFrameID(header.GetTimeStamp());
        // As on the GUMP path, an empty packet is destroyed and counted before AppendOwned could
        // see it, and that is not an error.
        if (!DropIfEmpty(packet) && AppendOwned(packet) < 0)
        {
            status = ORVU_STATUS_FAIL;
            break;
        }
    }
    if (status < 0)
        ORVU_ANCLIST_REPORT(ORVU_DebugUnit_ORVUAncList, ORVU_DebugSeverity_Error, "AddReceivedAncillaryData",
                            [&](std::ostream& s) {
                                s << ORVUStatusToString(status) << ": Failed at pkt[" << number << "] of " << ancCount;
                            });
    const uint32_t appended = CountAncillaryData() - before;
    // Fewer packets than announced does not have to mean failure: if 3 are declared and one has an
    // empty payload, 2 are appended, the warning is given and the status is still success.
    if (appended < ancCount)
        ORVU_ANCLIST_REPORT(ORVU_DebugUnit_ORVUAncList, ORVU_DebugSeverity_Warning, "AddReceivedAncillaryData",
                            [&](std::ostream& s) {
                                s << appended << " of " << ancCount << " anc pkt(s) decoded from RTP pkt";
                            });
    else
        ORVU_ANCLIST_REPORT(ORVU_DebugUnit_ORVUAncList, ORVU_DebugSeverity_Info, "AddReceivedAncillaryData",
                            [&](std::ostream& s) {
                                s << ancCount << " pkts added from RTP pkt: ";
                                Print(s, true);
                            });
    return status;
}
