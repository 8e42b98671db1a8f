// Fuzzes the VANC row reader over descriptors of real formats (picked by the first byte) and
// the single-line packet scanner; what is read is written back into the rows.
#include <cstdint>
#include <cstring>

#include "ancillarylist.h"
#include "fuzz_common.h"
#include "kvx3buffer.h"
#include "kvx3formatdescriptor.h"

namespace {

const KVX3Standard kStandards[] = {KVX3_STANDARD_1080, KVX3_STANDARD_720, KVX3_STANDARD_525, KVX3_STANDARD_625};
const KVX3FrameBufferFormat kFormats[] = {KVX3_FBF_10BIT_YCBCR, KVX3_FBF_8BIT_YCBCR};
const KVX3VANCMode kModes[] = {KVX3_VANCMODE_TALL, KVX3_VANCMODE_TALLER, KVX3_VANCMODE_OFF};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    using namespace ancfixture;
    using ancfuzz::bytesOf;
    std::string hdLuma(1, char(1)); // 1080, 8-bit, tall
    std::vector<uint8_t> row(3840, 0x10);
    const std::vector<uint16_t> words = st291Packet(0x60, 0x60, std::vector<uint8_t>(16, 0x11));
    for (size_t k = 0; k < words.size(); ++k)
        row[2 * k + 1] = uint8_t(words[k]);
    std::string sdRow(1, char(5)); // 525, 8-bit, tall
    std::vector<uint8_t> sd(1440, 0x10);
    const std::vector<uint16_t> cc = st291Packet(0x61, 0x02, {0x89, 0x94, 0x2C});
    for (size_t k = 0; k < cc.size(); ++k)
        sd[k] = uint8_t(cc[k]);
    orvufuzz::writeSeedsAndExitIfAsked({
        {"hd_luma_atc", hdLuma + std::string(3 * 3840, '\x10') + bytesOf(row)},
        {"sd_cc", sdRow + std::string(1440, '\x10') + bytesOf(sd)},
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t pick = data[0];
    const KVX3FormatDescriptor fd(kStandards[(pick >> 2) % 4], kFormats[pick & 1], kModes[(pick >> 4) % 3]);
    // The frame: the input's bytes from the top, the rest as blank.
    std::vector<uint8_t> frame(fd.GetTotalBytes(), 0x10);
    std::memcpy(frame.data(), data + 1, std::min(frame.size(), size - 1));
    KVX3Buffer buffer(frame.data(), uint32_t(frame.size()));
    ORVUAncillaryList list;
    ORVUAncillaryList::SetFromVANCData(buffer, fd, list, 1);
    list.GetVANCTransmitData(buffer, fd);
    ORVUAncillaryList back;
    ORVUAncillaryList::SetFromVANCData(buffer, fd, back, 1);

    // The line scanner on the raw input as 16-bit words, every selection.
    std::vector<uint16_t> line((size - 1) / 2);
    if (!line.empty())
        std::memcpy(line.data(), data + 1, line.size() * 2);
    std::vector<std::vector<uint16_t>> packets;
    std::vector<uint16_t> offsets;
    for (int select = 0; select < 3; ++select)
    {
        ORVUAncillaryData::GetAncPacketsFromVANCLine(line, AncChannelSearchSelect(select), packets, offsets);
        ancfuzz::require(packets.size() == offsets.size(), "one offset per packet");
        for (const auto& p : packets)
            back.AddVANCData(p, ORVUAncDataLoc(ORVUAncDataLink_A, ORVUAncDataStream_1, ORVUAncDataChannel_Y, 9, 4093));
    }
    // 8-bit line unpacking.
    std::vector<uint16_t> words;
    ORVUAncillaryData::Unpack8BitYCbCrToU16sVANCLine(data + 1, words, uint32_t((size - 1) / 2) & ~3u);
    return 0;
}
