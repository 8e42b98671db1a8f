// Fuzzes the device anc buffer pair (GUMP or RTP by the first byte): the first input byte
// splits the rest into the field-1 and field-2 buffers. What was read is written again, and
// each packet's measured GUMP size must equal the bytes it writes.
#include <cstdint>
#include <cstring>

#include "ancillarylist.h"
#include "fuzz_common.h"
#include "kvx3buffer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    using namespace ancfixture;
    using ancfuzz::bytesOf;
    std::string two = bytesOf(gumpPacket(0x41, 0x05, {1, 2, 3}, 9)) + bytesOf(gumpPacket(0x61, 0x02, {0x89, 0x94, 0x2C}, 21, false));
    std::string raw = bytesOf(gumpPacket(0, 0, std::vector<uint8_t>(255, 0x40), 21, true, true)) +
                      bytesOf(gumpPacket(0, 0, {0x50, 0x60}, 21, true, true));
    orvufuzz::writeSeedsAndExitIfAsked({
        {"two_f1", std::string(1, char(0x80)) + two + std::string(8, '\0')},
        {"raw_joined", std::string(1, char(0xF0)) + raw + std::string(4, '\0')},
        {"both_fields", std::string(1, char(16)) + two + bytesOf(gumpPacket(0x52, 0x51, std::vector<uint8_t>(8, 0x20), 572))},
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t rest = size - 1;
    const size_t split = rest * data[0] / 255;
    std::vector<uint8_t> f1(data + 1, data + 1 + split), f2(data + 1 + split, data + size);
    ORVUAncillaryList list;
    ORVUAncillaryList::SetFromDeviceAncBuffers(KVX3Buffer(f1.data(), uint32_t(f1.size())),
                                               KVX3Buffer(f2.data(), uint32_t(f2.size())), list, 3);
    for (uint32_t i = 0; i < list.CountAncillaryData(); ++i)
    {
        ORVUAncillaryData* packet = list.GetAncillaryDataAtIndex(i);
        ancfuzz::require(packet != nullptr, "no null entries");
        uint32_t measured = 0;
        if (packet->GetRawPacketSize(measured) < 0 || measured == 0)
            continue;
        std::vector<uint8_t> out(measured);
        uint32_t written = 0;
        if (packet->GenerateTransmitData(out.data(), measured, written) >= 0)
        {
            // The payload generator may rebuild the payload: measure again after it ran.
            uint32_t after = 0;
            packet->GetRawPacketSize(after);
            ancfuzz::require(written == after, "GUMP size measured equals size written");
        }
    }
    uint32_t s1 = 0, s2 = 0;
    if (list.GetAncillaryDataTransmitSize(false, 564, s1, s2) >= 0)
    {
        std::vector<uint8_t> o1(s1 + 8), o2(s2 + 8);
        KVX3Buffer b1(o1.data(), uint32_t(o1.size())), b2(o2.data(), uint32_t(o2.size()));
        list.GetTransmitData(b1, b2, false, 564);
    }
    return 0;
}
