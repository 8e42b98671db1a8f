// Fuzzes the RTP walk of a device anc buffer and the packet word decoder. What was read is
// grouped and written again; the measured byte count must equal the count written.
#include <cstdint>
#include <cstring>

#include "ancillarylist.h"
#include "fuzz_common.h"
#include "kvx3buffer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    using namespace ancfixture;
    using ancfuzz::bytesOf;
    std::vector<uint32_t> content = rtpAncPacket(false, 9, 0xFFD, true, 0, st291Words(0x41, 0x05, {1, 2, 3}));
    const std::vector<uint32_t> second = rtpAncPacket(true, 10, 0xFFD, true, 0, st291Words(0x61, 0x01, std::vector<uint8_t>(12, 7)));
    content.insert(content.end(), second.begin(), second.end());
    std::vector<uint32_t> two = rtpPayload(content, 2, 2, 1234);
    std::vector<uint32_t> buffer = two;
    // One zero word separates the two RTP payloads, so the second does not start right where the
    // first one ends.
    buffer.push_back(0);
    const std::vector<uint32_t> again = rtpPayload(second, 1, 3, 5);
    buffer.insert(buffer.end(), again.begin(), again.end());
    orvufuzz::writeSeedsAndExitIfAsked({
        {"one_rtp", bytesOf(two)},
        {"two_rtp_stray", bytesOf(buffer)},
        {"short_length", bytesOf(rtpPayload(content, 3, 0, 0, true, 8))},
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The size test has to come first, because data[0] does not exist for an empty input.
    if (size == 0 || data[0] == 0xFF) // GUMP buffers have a target of their own
        return 0;
    std::vector<uint8_t> copy(data, data + size);
    ORVUAncillaryList list;
    // The parity of the input size picks the checksum setting, so both settings are reached
    // without spending an input byte on it.
    list.SetIgnoreChecksumErrors(size & 1);
    ORVUAncillaryList::AddFromDeviceAncBuffer(KVX3Buffer(copy.data(), uint32_t(copy.size())), list);

    // The packet decoder straight on the words.
    std::vector<uint32_t> words(size / 4);
    if (!words.empty())
        std::memcpy(words.data(), data, words.size() * 4);
    ORVUAncillaryData packet;
    for (uint32_t index = 0; index < words.size();)
    {
        const uint32_t before = index;
        // A failed decode may leave the index where it was, and the loop would then spin on the
        // same word. Stepping one word on retries at the next position. A successful decode that
        // does not move the index is not helped along, so it trips the first check below.
        if (packet.InitWithReceivedData(words, index, true) < 0 && index == before)
            ++index;
        ancfuzz::require(index > before, "the word index moves on");
        ancfuzz::require(index <= words.size() + 1, "the index stays near the vector");
    }

    for (bool progressive : {true, false})
    {
        // Both values of the progressive flag are tried on the same list, and a list that cannot
        // be grouped is skipped rather than reported.
        ORVUAncRTPPackets p1, p2;
        ORVUAncRTPCounts c1, c2;
        if (list.GetRTPPackets(p1, p2, c1, c2, progressive, 564) < 0)
            continue;
        uint32_t measured = 0, written = 0;
        // The first WriteRTPPackets call gets an empty buffer, so it yields a byte count and has
        // nowhere to put data. Its result sizes the real target.
        KVX3Buffer none;
        if (ORVUAncillaryList::WriteRTPPackets(none, measured, p1, c1, false, progressive) < 0)
            continue;
        // Eight spare bytes let a write that runs slightly past the measured size show up as a
        // count mismatch.
        std::vector<uint8_t> out(measured + 8);
        KVX3Buffer target(out.data(), uint32_t(out.size()));
        ancfuzz::require(ORVUAncillaryList::WriteRTPPackets(target, written, p1, c1, false, progressive) >= 0,
                         "a measured RTP field can be written");
        ancfuzz::require(measured == written, "RTP size measured equals size written");
        ORVUAncillaryList back;
        // Reading the written field back has no check on the result; it feeds the reader input in
        // the shape the writer makes.
        ORVUAncillaryList::AddFromDeviceAncBuffer(target, back);
    }
    return 0;
}
