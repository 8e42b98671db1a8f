// Packets as 10-bit words in VANC lines: unpacking an 8-bit 4:2:2 line, finding the packets of
// a line of words, writing one packet as words and reading one given as ST 334 words.
#include <algorithm>
#include <new>

#include "ancillarydata.h"
#include "ancreport.h"
#include "ancvancline.h"
#include "kvx3publicinterface.h"

namespace {

// Converts ancillary packets between 8-bit video lines, 10-bit words and packet objects. A
// received line is first unpacked into words, which restores the parity and checksum bits an 8-bit
// sample cannot hold; the finder then scans those words for headers, checks each candidate and
// hands back its words, and such words can fill a packet object. Transmission runs the other way,
// appending one packet to a vector that may already hold words. Both directions share one layout:
// three header words, DID, SID, DC, the payload and a checksum, DC + 7 words in all.
constexpr uint32_t kMaxDigitalDC = 255;

// Keeps the low 9 bits of the sum and makes bit 9 the inverse of bit 8. A sum of 0x4A5 leaves
// 0x0A5 with bit 8 clear, so bit 9 is set and the word is 0x2A5; a sum of 0x1A5 stays 0x1A5.
uint16_t checksumWord(uint32_t sum) { return uint16_t((sum & 0x1FF) | ((~sum & 0x100) << 1)); }

} // namespace

// One pass over the samples start, start + stride, ...: packets are found only from the pass's
// first sample on, back to back; the other samples are copied shifted up to 10 bits.
void orvuancUnpack8BitPass(const uint8_t* bytes, std::vector<uint16_t>& words, uint32_t start,
                           uint32_t stride, uint32_t count)
{
    auto sample = [&](uint32_t p) -> uint8_t { return bytes[stride * p + start]; };
    auto word = [&](uint32_t p) -> uint16_t& { return words[stride * p + start]; };
    // Once a position that should start a packet has no header, this goes false for the rest of
    // the pass, so later samples are plain video even if they look like a header.
    bool packetsPossible = true;
    uint32_t wordsLeft = 0, checksum = 0;
    for (uint32_t p = 0; p < count;)
    {
        if (!packetsPossible)
        {
            word(p) = uint16_t(sample(p) << 2);
            ++p;
        }
        else if (wordsLeft == 0)
        {
            // The bound also keeps the read of the DC sample at p + 5 inside the pass. In 8 bits
            // the header 0x000, 0x3FF, 0x3FF shows up as 00 FF FF.
            if (p + 7 < count && sample(p) == 0x00 && sample(p + 1) == 0xFF && sample(p + 2) == 0xFF)
            {
                word(p) = 0x000;
                word(p + 1) = 0x3FF;
                word(p + 2) = 0x3FF;
                // Counts the words after the header: DID, SID, DC, the payload and the checksum.
                // With a DC of 2 this is 6, so five words get parity and the sixth is the
                // checksum.
                wordsLeft = uint32_t(sample(p + 5)) + 4;
                checksum = 0;
                p += 3;
            }
            else
                packetsPossible = false; // this sample is copied on the next round
        }
        else if (wordsLeft > 1)
        {
            word(p) = ORVUAncillaryData::AddEvenParity(sample(p));
            checksum += word(p) & 0x1FF;
            --wordsLeft;
            ++p;
        }
        else
        {
            // The checksum is computed from the rebuilt words; the 8-bit sample at this position
            // is not read.
            word(p) = checksumWord(checksum);
            wordsLeft = 0;
            ++p;
        }
    }
}

bool ORVUAncillaryData::Unpack8BitYCbCrToU16sVANCLine(const void* line8,
                                                      std::vector<uint16_t>& words,
                                                      uint32_t widthInPixels)
{
    // Sized and zeroed before the checks, so a rejected call still leaves the caller a blank line
    // of two words per pixel.
    words.assign(size_t(widthInPixels) * 2, 0);
    if (!line8)
    {
        ORVU_ANCDATA_REPORT(ORVU_DebugSeverity_Error, "Unpack8BitYCbCrToU16sVANCLine",
                            [](std::ostream& s) { s << "NULL/empty YUV8 buffer"; });
        return false;
    }
    if (widthInPixels < 12)
    {
        ORVU_ANCDATA_REPORT(ORVU_DebugSeverity_Error, "Unpack8BitYCbCrToU16sVANCLine",
                            [&](std::ostream& s) { s << "width in pixels " << widthInPixels << " too small (< 12)"; });
        return false;
    }
    if (widthInPixels % 4)
    {
        ORVU_ANCDATA_REPORT(ORVU_DebugSeverity_Error, "Unpack8BitYCbCrToU16sVANCLine",
                            [&](std::ostream& s) { s << "width in pixels " << widthInPixels << " not multiple of 4"; });
        return false;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(line8);
    // Chroma sits at even indexes and luma at odd ones. Each pass has its own packet state and
    // checksum and writes only its own half of the words.
    orvuancUnpack8BitPass(bytes, words, 0, 2, widthInPixels); // chroma samples
    orvuancUnpack8BitPass(bytes, words, 1, 2, widthInPixels); // luma samples
    return true;
}

bool ORVUAncillaryData::GetAncPacketsFromVANCLine(const std::vector<uint16_t>& lineWords,
                                                  AncChannelSearchSelect select,
                                                  std::vector<std::vector<uint16_t>>& packets,
                                                  std::vector<uint16_t>& wordOffsets)
{
    using orvuanc::hex;
    // Results are emptied first, but a later failure does not empty them again: packets accepted
    // before the bad one remain even though the call answers false.
    packets.clear();
    wordOffsets.clear();
    if (uint32_t(select) > 2)
    {
        ORVU_ANCDATA_REPORT(ORVU_DebugSeverity_Error, "GetAncPacketsFromVANCLine",
                            [&](std::ostream& s) { s << "Bad search select value " << int32_t(select); });
        return false;
    }
    const uint32_t n = uint32_t(lineWords.size() & 0xFFFF);
    // Also keeps the unsigned n - 12 in the loop bound from wrapping below zero.
    if (n <= 11)
    {
        ORVU_ANCDATA_REPORT(ORVU_DebugSeverity_Error, "GetAncPacketsFromVANCLine",
                            [&](std::ostream& s) { s << "UWordSequence size " << n << " too small"; });
        return false;
    }
    // Both reads the words as one continuous run; Y or C takes every second word, starting at 1
    // for Y and 0 for C.
    const uint32_t s = select == AncChannelSearch_Both ? 1 : 2;
    uint32_t w = select == AncChannelSearch_Y ? 1 : 0;
    // With a stride of 2 the furthest word read before the length check is w + 10, which this
    // bound keeps inside the line.
    while (w < n - 12)
    {
        if (lineWords[w] != 0x000 || lineWords[w + s] != 0x3FF || lineWords[w + 2 * s] != 0x3FF)
        {
            w += s;
            continue;
        }
        // The mask drops the parity bits: a DC word of 0x102 means 2 payload words and a total of
        // 9.
        const uint32_t dc = lineWords[w + 5 * s] & 0xFF;
        const uint32_t total = dc + 7;
        if (n < total)
        {
            ORVU_ANCDATA_REPORT(ORVU_DebugSeverity_Error, "GetAncPacketsFromVANCLine",
                                [&](std::ostream& o) { o << "packet totalCount " << total << " exceeds max " << n; });
            return false;
        }
        // Strides count here: a luma packet at w = 1 with a DC of 2 gives 1 + 2 * 9 = 19, so the
        // line must have more than 19 words.
        if (w + s * total >= n)
        {
            ORVU_ANCDATA_REPORT(ORVU_DebugSeverity_Debug, "GetAncPacketsFromVANCLine", [&](std::ostream& o) {
                o << "past end of line: " << w << " + " << s * total << " >= " << n;
            });
            return false;
        }
        auto at = [&](uint32_t k) { return lineWords[w + s * k]; };
        bool bad = false;
        uint32_t sum = 0;
        // Covers DID through the last payload word, the same span the checksum sums. A parity
        // error only marks the packet, so the remaining words are still checked and reported.
        for (uint32_t k = 3; k <= dc + 5; ++k)
        {
            const uint16_t word = at(k);
            const uint16_t expected = AddEvenParity(uint8_t(word));
            sum += word & 0x1FF;
            if (word != expected)
            {
                bad = true;
                ORVU_ANCDATA_REPORT(ORVU_DebugSeverity_Error, "GetAncPacketsFromVANCLine", [&](std::ostream& o) {
                    o << "Parity error at word " << k << ":  got " << hex(word) << ", expected " << hex(expected);
                });
            }
        }
        const uint16_t csWord = at(dc + 6);
        // Bits 9 and 8 of a valid checksum word differ; equal bits mark the packet bad, and
        // flipping bit 9 gives the expected value in the report.
        if (((csWord >> 9) & 1) == ((csWord >> 8) & 1))
        {
            bad = true;
            ORVU_ANCDATA_REPORT(ORVU_DebugSeverity_Error, "GetAncPacketsFromVANCLine", [&](std::ostream& o) {
                o << "Checksum word error:  got " << hex(csWord) << ", expected " << hex(csWord ^ 0x200u);
            });
        }
        if ((csWord & 0x1FF) != (sum & 0x1FF))
        {
            ORVU_ANCDATA_REPORT(ORVU_DebugSeverity_Error, "GetAncPacketsFromVANCLine", [&](std::ostream& o) {
                o << "Checksum math error:  got " << hex(csWord & 0x1FFu) << ", expected " << hex(sum & 0x1FF);
            });
            return false;
        }
        if (bad)
            return false;
        // The copy is contiguous whatever the stride, and includes the header and checksum words.
        std::vector<uint16_t> packet(total);
        for (uint32_t k = 0; k < total; ++k)
            packet[k] = at(k);
        packets.push_back(std::move(packet));
        // Pushed together with the packet, so equal indexes in both vectors belong together. The
        // offset counts words of the line, not pixels.
        wordOffsets.push_back(uint16_t(w));
        ORVU_ANCDATA_REPORT(ORVU_DebugSeverity_Info, "GetAncPacketsFromVANCLine", [&](std::ostream& o) {
            o << "Found ANC packet in " << AncChannelSearchSelectToString(select) << ": DID="
              << hex(at(3), 4) << " SDID=" << hex(at(4), 4) << " word=" << w << " DC=" << at(5)
              << " pix=" << w / s;
        });
        // Moves on by one step rather than past the packet, so the words inside it are tested for
        // a header too.
        w += s;
    }
    return true;
}

ORVUStatus ORVUAncillaryData::GenerateTransmitData(std::vector<uint16_t>& words)
{
    // Runs before the DC is read, so the range check and the reservation see the generated
    // payload.
    ORVUStatus status = GeneratePayloadData();
    const size_t origSize = words.size();
    const bool digital = IsDigital();
    // A digital DC is one byte: a longer payload has no ST 291 form.
    if (digital && GetDC() > kMaxDigitalDC)
        status = ORVU_STATUS_RANGE;
    if (status >= 0 && digital)
    {
        try
        {
            // Reserves room for the whole packet: 6 leading words, the payload and the checksum.
            // Raw packets skip this and contribute payload only, with neither header nor checksum.
            words.reserve(origSize + GetDC() + 7);
            words.insert(words.end(), {0x000, 0x3FF, 0x3FF, AddEvenParity(GetDID()),
                                       AddEvenParity(GetSID()), AddEvenParity(uint8_t(GetDC()))});
        }
        catch (const std::bad_alloc&)
        {
            words.resize(origSize);
            status = ORVU_STATUS_MEMORY;
        }
    }
    auto failed = [&](ORVUStatus failure) {
        ORVU_ANCDATA_REPORT(ORVU_DebugSeverity_Error, "GenerateTransmitData", [&](std::ostream& s) {
            s << "Failed: " << ORVUStatusToString(failure) << ": origSize=" << origSize << ", " << orvuanc::packetText(*this, 32);
        });
        return failure;
    };
    if (status < 0)
        return failed(status);
    status = GetPayloadData(words, digital);
    if (status < 0)
        return failed(status);
    if (digital)
        words.push_back(Calculate9BitChecksum());
    ORVU_ANCDATA_REPORT(ORVU_DebugSeverity_Debug, "GenerateTransmitData", [&](std::ostream& s) {
        s << (origSize ? "Appended " : "Generated ") << words.size() - origSize << " UWords from "
          << orvuanc::packetText(*this, 32) << "\n" << words;
    });
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUAncillaryData::SetFromSMPTE334(const uint16_t* words, uint32_t wordCount,
                                              const ORVUAncDataLoc& location)
{
    if (!words)
        return ORVU_STATUS_NULL;
    // Seven words is the smallest packet, one without payload; the check also comes before the
    // read of words[5].
    if (wordCount <= 6)
        return ORVU_STATUS_RANGE;
    const uint32_t dc = words[5] & 0xFF;
    // Surplus words after the checksum are ignored. A DC of 2 needs 9 words, with payload at 6 and
    // 7 and the checksum at 8.
    if (wordCount < dc + 7)
        return ORVU_STATUS_RANGE;
    const ORVUStatus status = AllocDataMemory(dc);
    if (status < 0)
        return status;
    // The narrowing to 8 bits drops the parity bits. The three header words are not examined, so
    // the caller must pass words that start at a packet.
    for (uint32_t i = 0; i < dc; ++i)
        mPayload[i] = uint8_t(words[6 + i]);
    SetDataCoding(ORVUAncDataCoding_Digital);
    SetDataLocation(location);
    SetChecksum(uint8_t(words[6 + dc]), false);
    SetDID(uint8_t(words[3]));
    SetSID(uint8_t(words[4]));
    return ORVU_STATUS_SUCCESS;
}
