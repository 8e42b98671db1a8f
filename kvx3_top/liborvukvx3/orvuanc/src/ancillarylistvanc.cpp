// A list from and to the VANC rows of a frame buffer ('2vuy' 8-bit or 'v210' 10-bit 4:2:2).
// SD rows carry one packet stream over all samples; HD rows carry luma and chroma streams on
// alternate samples.
#include <algorithm>
#include <ostream>

#include "ancillarydatafactory.h"
#include "ancillarylist.h"
#include "ancreport.h"
#include "ancvancline.h"
#include "kvx3buffer.h"
#include "kvx3formatdescriptor.h"
#include "kvx3utilsnames.h"
#include "kvx3utilspixels.h"

namespace {

// Fills the unused end of the last 12-component group after the packets of an SD 10-bit row. HD
// rows and 8-bit rows get no fill.
constexpr uint16_t kBlankComponent = 0x040;

bool isVancPixelFormat(KVX3FrameBufferFormat format)
{
    return format == KVX3_FBF_10BIT_YCBCR || format == KVX3_FBF_8BIT_YCBCR;
}

// Both entry points run this before their row arithmetic. A zero bytes-per-row would make
// vancRegionBytes return 0, and a buffer of whatever size would then pass the size test in
// SetFromVANCData.
bool isBadGeometry(const KVX3FormatDescriptor& fd)
{
    return fd.GetRasterHeight() == 0 || fd.GetRasterWidth() == 0 || fd.GetNumPlanes() == 0 ||
           fd.GetBytesPerRow(0) == 0;
}

bool isSDStandard(const KVX3FormatDescriptor& fd)
{
    return fd.GetStandard() == KVX3_STANDARD_525 || fd.GetStandard() == KVX3_STANDARD_625;
}

// The transmit side uses this wider test, which also accepts video format values 32 to 37 whatever
// the standard says; the receive side uses isSDStandard alone. The answer decides whether a row is
// one stream or two, so it changes both the capacity and the sample positions.
bool isSDRaster(const KVX3FormatDescriptor& fd)
{
    const uint32_t format = uint32_t(fd.GetVideoFormat());
    return isSDStandard(fd) || (format >= 32 && format <= 37);
}

// Bytes that unpacking one row reads: 2 per pixel in 8 bits, the whole line pitch in 10 bits.
uint64_t rowReadBytes(const KVX3FormatDescriptor& fd)
{
    // The line pitch counts 32-bit words, hence the factor of 4: 1280 words are 5120 bytes. An
    // 8-bit row of 1920 pixels needs 3840.
    return fd.GetPixelFormat() == KVX3_FBF_8BIT_YCBCR ? uint64_t(fd.GetRasterWidth()) * 2
                                                      : uint64_t(fd.GetLinePitch()) * 4;
}

uint64_t vancRegionBytes(const KVX3FormatDescriptor& fd)
{
    const uint64_t rowBytes = fd.GetBytesPerRow(0);
    // A ratio of 0 is taken as 1 so that the division below is defined.
    const uint64_t ratio = std::max<uint16_t>(1, fd.GetVerticalSampleRatio(0));
    const uint64_t plane = uint64_t(fd.GetRasterHeight()) * rowBytes / ratio;
    const uint64_t active = rowBytes * (fd.GetRasterHeight() - fd.GetFirstActiveLine());
    // The values are unsigned, so a plane no larger than its active part has to give 0 here
    // instead of wrapping to a huge size.
    return plane > active ? plane - active : 0;
}

} // namespace

// Replaces the list with the packets found above the first active line. The list is cleared before
// the checks, so an error return leaves it empty. Each row is unpacked to words, searched once
// (SD) or twice (HD), and its packets go through AddVANCData. That call's status is not looked at:
// a packet it refuses is missing from the list while this method still returns success.
ORVUStatus ORVUAncillaryList::SetFromVANCData(const KVX3Buffer& frameBuffer,
                                              const KVX3FormatDescriptor& fd,
                                              ORVUAncillaryList& list, uint32_t frameNumber)
{
    list.Clear();
    auto fail = [](ORVUStatus status, auto&& build) {
        ORVU_ANCLIST_REPORT(ORVU_DebugUnit_ORVUAncList, ORVU_DebugSeverity_Error, "SetFromVANCData", build);
        return status;
    };
    if (frameBuffer.IsNULL())
        return fail(ORVU_STATUS_NULL, [](std::ostream& s) { s << "ORVU_STATUS_NULL: NULL frame buffer pointer"; });
    // A row must hold what unpacking it reads.
    if (isBadGeometry(fd) || (isVancPixelFormat(fd.GetPixelFormat()) && fd.GetBytesPerRow(0) < rowReadBytes(fd)))
        return fail(ORVU_STATUS_BAD_PARAM,
                    [](std::ostream& s) { s << "ORVU_STATUS_BAD_PARAM: bad KVX3FormatDescriptor"; });
    if (fd.GetFirstActiveLine() == 0)
        return fail(ORVU_STATUS_BAD_PARAM,
                    [](std::ostream& s) { s << "ORVU_STATUS_BAD_PARAM: format descriptor has no VANC lines"; });
    const uint64_t region = vancRegionBytes(fd);
    if (frameBuffer.GetByteCount() < region)
        return fail(ORVU_STATUS_FAIL, [&](std::ostream& s) {
            s << "ORVU_STATUS_FAIL: " << frameBuffer.GetByteCount() << "-byte frame buffer smaller than "
              << region << "-byte VANC region";
        });
    // Other pixel formats skip the row-size test above, since rowReadBytes has a meaning for these
    // two formats alone. They end here as unsupported, unless the buffer was already found too
    // small.
    if (!isVancPixelFormat(fd.GetPixelFormat()))
        return fail(ORVU_STATUS_UNSUPPORTED, [&](std::ostream& s) {
            s << "ORVU_STATUS_UNSUPPORTED: frame buffer format "
              << KVX3FrameBufferFormatToString(fd.GetPixelFormat(), false) << " not '2vuy' nor 'v210'";
        });
    const bool sd = isSDStandard(fd);
    const uint8_t* base = static_cast<const uint8_t*>(frameBuffer.GetHostPointer());
    std::vector<uint16_t> words;
    std::vector<std::vector<uint16_t>> packets;
    std::vector<uint16_t> offsets;
    for (uint32_t row = 0; row < fd.GetFirstActiveLine(); ++row)
    {
        uint32_t smpteLine = 0;
        bool field2 = false;
        fd.GetSMPTELineNumber(row, smpteLine, field2);
        const uint8_t* address = static_cast<const uint8_t*>(fd.GetRowAddress(base, row, 0));
        // The region test compares totals; this one checks the row's own position, so a row that
        // would be read past the buffer's end is passed over and the remaining rows are still
        // tried.
        if (!address || uint64_t(address - base) + rowReadBytes(fd) > frameBuffer.GetByteCount())
            continue;
        bool unpacked = false;
        if (fd.GetPixelFormat() == KVX3_FBF_10BIT_YCBCR)
            unpacked = UnpackLine_10BitYUVtoUWordSequence(address, fd, words);
        else if (!sd)
            unpacked = ORVUAncillaryData::Unpack8BitYCbCrToU16sVANCLine(address, words, fd.GetRasterWidth());
        else if (fd.GetRasterWidth() >= 12)
        {
            // SD packets run over all samples of the row, as the transmit side writes them.
            words.assign(size_t(fd.GetRasterWidth()) * 2, 0);
            orvuancUnpack8BitPass(address, words, 0, 1, fd.GetRasterWidth() * 2);
            unpacked = true;
        }
        if (!unpacked)
            continue;
        // Pairs the samples to search with the channel recorded for what is found there. SD has a
        // single stream, recorded as C, so a packet sent as Y in SD comes back as C. In HD the
        // luma packets of a row enter the list before its chroma packets.
        struct Search
        {
            AncChannelSearchSelect select;
            ORVUAncDataChannel channel;
        };
        const Search sdSearch[] = {{AncChannelSearch_Both, ORVUAncDataChannel_C}};
        const Search hdSearch[] = {{AncChannelSearch_Y, ORVUAncDataChannel_Y},
                                   {AncChannelSearch_C, ORVUAncDataChannel_C}};
        for (const Search& search : sd ? std::vector<Search>(sdSearch, sdSearch + 1)
                                       : std::vector<Search>(hdSearch, hdSearch + 2))
        {
            // The two results run in parallel: offsets[i] belongs to packets[i]. The location
            // keeps the low 12 bits of the offset, so 4100 is stored as 4.
            ORVUAncillaryData::GetAncPacketsFromVANCLine(words, search.select, packets, offsets);
            for (size_t i = 0; i < packets.size(); ++i)
                list.AddVANCData(packets[i],
                                 ORVUAncDataLoc(ORVUAncDataLink_A, ORVUAncDataStream_1, search.channel,
                                                uint16_t(smpteLine), uint16_t(offsets[i] & 0xFFF)),
                                 frameNumber);
        }
    }
    ORVU_ANCLIST_REPORT(ORVU_DebugUnit_ORVUAncList, ORVU_DebugSeverity_Debug, "SetFromVANCData",
                        [&](std::ostream& s) {
                            s << "returning ";
                            list.Print(s, true);
                        });
    return ORVU_STATUS_SUCCESS;
}

// Turns one packet of 10-bit words into the byte form that InitWithReceivedData parses, then has
// the factory create an object of the guessed type and appends that to the list.
ORVUStatus ORVUAncillaryList::AddVANCData(const std::vector<uint16_t>& packetWords,
                                          const ORVUAncDataLoc& location, uint32_t frameNumber)
{
    // Seven words are the smallest packet: the three-word data flag, DID, SDID, data count and
    // checksum, with no payload.
    if (packetWords.size() < 7)
        return ORVU_STATUS_RANGE;
    if (packetWords[0] != 0x000 || packetWords[1] != 0x3FF || packetWords[2] != 0x3FF)
        return ORVU_STATUS_FAIL;
    // Three header bytes replace the three flag words, so the byte count equals the word count and
    // the reserve is exact.
    std::vector<uint8_t> gump;
    gump.reserve(packetWords.size());
    gump.push_back(0xFF);
    gump.push_back(uint8_t(0x80 | ((location.lineNumber >> 7) & 0x0F) |
                           (location.channel == ORVUAncDataChannel_Y ? 0x20 : 0) |
                           ((location.horizOffset & 0xFFF) == ORVU_ANCHOFF_ANYHANC ? 0x10 : 0)));
    gump.push_back(uint8_t(location.lineNumber & 0x7F));
    // The cast drops the two top bits of a word, which are parity in the header and payload words:
    // 0x161 becomes 0x61.
    for (size_t i = 3; i < packetWords.size(); ++i)
        gump.push_back(uint8_t(packetWords[i]));
    // A plain object is parsed first because the type can be guessed only from parsed contents.
    ORVUAncillaryData scratch;
    const ORVUStatus status = scratch.InitWithReceivedData(gump, location);
    if (status < 0)
        return status;
    scratch.SetBufferFormat(ORVUAncBufferFormat_FBVANC);
    ORVUAncillaryData* packet =
        ORVUAncillaryDataFactory::Create(ORVUAncillaryDataFactory::GuessAncillaryDataType(scratch), scratch);
    if (!packet)
        return ORVU_STATUS_FAIL;
    // Frame number 0 means that none was given. A packet whose DID is 0 gets no frame ID either.
    if (frameNumber && packet->GetDID())
        packet->SetFrameID(frameNumber);
    // Dropping an empty packet counts as success, so a caller cannot tell from the status that the
    // list grew.
    if (DropIfEmpty(packet))
        return ORVU_STATUS_SUCCESS;
    return AppendOwned(packet) < 0 ? ORVU_STATUS_FAIL : ORVU_STATUS_SUCCESS;
}

// Writes the list into the rows above the first active line in two passes, digital packets first
// and raw ones into rows still free. Sorting reorders this list itself. The status is an error
// only if some packet failed and none succeeded; a partial result returns success and shows in the
// report. Packets skipped for their channel, or digital ones that match no row or offset, count as
// neither.
ORVUStatus ORVUAncillaryList::GetVANCTransmitData(KVX3Buffer& frameBuffer, const KVX3FormatDescriptor& fd)
{
    auto fail = [](ORVUStatus status, auto&& build) {
        ORVU_ANCLIST_REPORT(ORVU_DebugUnit_ORVUAncList, ORVU_DebugSeverity_Error, "GetVANCTransmitData", build);
        return status;
    };
    if (frameBuffer.IsNULL())
        return fail(ORVU_STATUS_NULL, [](std::ostream& s) { s << "ORVU_STATUS_NULL: null frame buffer"; });
    if (isBadGeometry(fd))
        return fail(ORVU_STATUS_BAD_PARAM,
                    [](std::ostream& s) { s << "ORVU_STATUS_BAD_PARAM: Invalid format descriptor"; });
    if (fd.GetFirstActiveLine() == 0)
        return fail(ORVU_STATUS_BAD_PARAM, [](std::ostream& s) { s << "ORVU_STATUS_BAD_PARAM: Not a VANC geometry"; });
    if (!isVancPixelFormat(fd.GetPixelFormat()))
        return fail(ORVU_STATUS_UNSUPPORTED, [&](std::ostream& s) {
            s << "ORVU_STATUS_UNSUPPORTED: unsupported pixel format: ";
            fd.Print(s, true);
        });
    if (IsEmpty())
    {
        ORVU_ANCLIST_REPORT(ORVU_DebugUnit_ORVUAncList, ORVU_DebugSeverity_Warning, "GetVANCTransmitData",
                            [](std::ostream& s) { s << "List is empty"; });
        return ORVU_STATUS_SUCCESS;
    }
    SortListByLocation();
    ORVUAncillaryList failures, successes;
    // Set once a row has been written. The raw pass reads it so that it does not overwrite digital
    // packets or an earlier raw packet.
    std::vector<bool> usedRows(fd.GetFirstActiveLine(), false);
    const bool sd = isSDRaster(fd);
    const bool eightBit = fd.GetPixelFormat() == KVX3_FBF_8BIT_YCBCR;
    const uint32_t width = fd.GetRasterWidth();
    uint8_t* base = static_cast<uint8_t*>(frameBuffer.GetHostPointer());
    // Gives null when the row does not fit in the buffer; the callers then count the row's packets
    // as failures.
    auto rowAddress = [&](uint32_t row) -> uint8_t* {
        uint8_t* address = static_cast<uint8_t*>(fd.GetWriteableRowAddress(base, row, 0));
        const uint64_t need = eightBit ? uint64_t(width) * 2 : fd.GetBytesPerRow(0);
        if (!address || uint64_t(address - base) + need > frameBuffer.GetByteCount())
            return nullptr;
        return address;
    };

    // Digital packets: each row's packets one after another from the row's start (per channel
    // in HD); a packet that does not fit in what is left is a failure and is not written.
    std::vector<uint16_t> components;
    for (uint32_t row = 0; row < fd.GetFirstActiveLine(); ++row)
    {
        uint32_t smpteLine = 0;
        bool field2 = false;
        if (!fd.GetSMPTELineNumber(row, smpteLine, field2))
            continue;
        std::vector<uint16_t> streams[2]; // SD: [0] only; HD: [0] chroma, [1] luma
        std::vector<const ORVUAncillaryData*> placed;
        // Counted in samples per stream: 1440 for a 720-pixel SD row, and 1920 for each channel of
        // a 1920-pixel HD row.
        const size_t capacity = sd ? size_t(width) * 2 : width;
        for (uint32_t i = 0; i < CountAncillaryData(); ++i)
        {
            ORVUAncillaryData* packet = GetAncillaryDataAtIndex(i);
            if (!packet)
                break;
            // A packet with a specific horizontal offset is passed over here, without being
            // counted as a failure.
            if (!packet->IsDigital() || packet->GetLocationHorizOffset() != ORVU_ANCHOFF_ANYVANC ||
                packet->GetLocationLineNumber() != smpteLine)
                continue;
            const ORVUAncDataChannel channel = packet->GetLocationDataChannel();
            if (channel != ORVUAncDataChannel_C && channel != ORVUAncDataChannel_Y)
            {
                ORVU_ANCLIST_REPORT(ORVU_DebugUnit_ORVUAncList, ORVU_DebugSeverity_Warning, "GetVANCTransmitData",
                                    [&](std::ostream& s) {
                                        s << "Skipped packet with invalid data channel " << packet->GetDataLocation();
                                    });
                continue;
            }
            std::vector<uint16_t> words;
            std::vector<uint16_t>& stream = streams[sd ? 0 : (channel == ORVUAncDataChannel_Y ? 1 : 0)];
            // The search goes on after a refusal, so a later, shorter packet may still fit: with
            // 1900 of 1920 samples used, 30 words are refused but 20 are accepted.
            if (packet->GenerateTransmitData(words) < 0 || stream.size() + words.size() > capacity)
            {
                failures.AddAncillaryData(packet);
                continue;
            }
            stream.insert(stream.end(), words.begin(), words.end());
            placed.push_back(packet);
        }
        // A row without packets is left as it was in the frame buffer.
        if (placed.empty())
            continue;
        uint8_t* address = rowAddress(row);
        bool written = address != nullptr;
        if (written && eightBit)
        {
            // Bytes behind the last packet keep their old contents. In HD, chroma goes to the even
            // bytes and luma to the odd ones: word 3 lands at byte 6 or 7.
            if (sd)
                for (size_t k = 0; k < streams[0].size(); ++k)
                    address[k] = uint8_t(streams[0][k]);
            else
                for (int c = 0; c < 2; ++c)
                    for (size_t k = 0; k < streams[c].size(); ++k)
                        address[2 * k + size_t(c)] = uint8_t(streams[c][k]);
        }
        else if (written)
        {
            // The row is unpacked, changed and packed again, because 10-bit components share
            // 32-bit words; samples that no packet covers survive that way. The size test keeps
            // the writes below within the components, as a stream cannot exceed the capacity.
            written = UnpackLine_10BitYUVtoU16s(components, frameBuffer, fd, uint16_t(row)) &&
                      components.size() >= size_t(width) * 2;
            if (written)
            {
                if (sd)
                {
                    const size_t n = streams[0].size();
                    std::copy(streams[0].begin(), streams[0].end(), components.begin());
                    // Rounds up to whole groups of 12 components, which v210 packs into 16 bytes.
                    // With n = 14 the end is 24 and components 14 to 23 are blanked; with n = 24
                    // nothing is.
                    const size_t padded = std::max<size_t>(12, (n + 11) / 12 * 12);
                    std::fill(components.begin() + long(n), components.begin() + long(std::min(padded, components.size())),
                              kBlankComponent);
                }
                else
                    for (int c = 0; c < 2; ++c)
                        for (size_t k = 0; k < streams[c].size(); ++k)
                            components[2 * k + size_t(c)] = streams[c][k] & 0x3FF;
                written = YUVComponentsTo10BitYUVPackedBuffer(components, frameBuffer, fd, row);
            }
        }
        // The row succeeds or fails as a whole, so one failed repack turns every packet placed in
        // it into a failure.
        for (const ORVUAncillaryData* packet : placed)
            (written ? successes : failures).AddAncillaryData(packet);
        if (written)
            usedRows[row] = true;
    }

    // Raw (analog) packets, SD only: the samples from the start of their row, which nothing else
    // may use; a payload longer than the row is a failure.
    for (uint32_t i = 0; i < CountAncillaryData(); ++i)
    {
        ORVUAncillaryData* packet = GetAncillaryDataAtIndex(i);
        if (!packet)
            break;
        if (!packet->IsRaw())
            continue;
        uint32_t row = 0;
        // The order matters: the line lookup sets row, and row must be below the first active line
        // before it may index usedRows. In HD the first test already sends each raw packet to the
        // failures.
        if (!sd || !fd.GetLineOffsetFromSMPTELine(packet->GetLocationLineNumber(), row) ||
            row >= fd.GetFirstActiveLine() || usedRows[row] || packet->GetDC() > size_t(width) * 2)
        {
            failures.AddAncillaryData(packet);
            continue;
        }
        uint8_t* address = rowAddress(row);
        bool written = address != nullptr;
        if (written && eightBit)
            std::copy_n(packet->GetPayloadData(), packet->GetDC(), address);
        else if (written)
        {
            std::vector<uint16_t> words;
            // As in the digital pass, the old row is read first so that samples behind the payload
            // are kept.
            written = packet->GenerateTransmitData(words) >= 0 &&
                      UnpackLine_10BitYUVtoU16s(components, frameBuffer, fd, uint16_t(row)) &&
                      components.size() >= size_t(width) * 2;
            if (written)
            {
                std::copy(words.begin(), words.end(), components.begin());
                written = YUVComponentsTo10BitYUVPackedBuffer(components, frameBuffer, fd, row);
            }
        }
        // From here on a second raw packet for the same line is a failure.
        if (written)
            usedRows[row] = true;
        (written ? successes : failures).AddAncillaryData(packet);
    }

    if (!failures.IsEmpty())
        ORVU_ANCLIST_REPORT(ORVU_DebugUnit_ORVUAncList, ORVU_DebugSeverity_Warning, "GetVANCTransmitData",
                            [&](std::ostream& s) {
                                s << "FAILURES: ";
                                failures.Print(s, true);
                            });
    if (!successes.IsEmpty())
        ORVU_ANCLIST_REPORT(ORVU_DebugUnit_ORVUAncList, ORVU_DebugSeverity_Debug, "GetVANCTransmitData",
                            [&](std::ostream& s) {
                                s << "SUCCESSES: ";
                                successes.Print(s, true);
                            });
    return !failures.IsEmpty() && successes.IsEmpty() ? ORVU_STATUS_FAIL : ORVU_STATUS_SUCCESS;
}
