// Decoding a frame's anc data, each case against a plain memcpy of the same bytes: the 32 VANC
// rows of a 1080 10-bit tall-VANC frame with packets in both channels, a 16,384-byte field
// buffer of RTP packets, and the two 16,384-byte GUMP buffers of the preview path. Argument 0
// runs with the anc debug units inactive, 1 with them active.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "ancillarylist.h"
#include "kvx3buffer.h"
#include "kvx3formatdescriptor.h"
#include "orvudebug.h"

namespace {

constexpr uint32_t kFieldBytes = 16384;
const int32_t kAncUnits[] = {ORVU_DebugUnit_ORVUAncData, ORVU_DebugUnit_ORVUAncList, ORVU_DebugUnit_Anc2110Xmit,
                             ORVU_DebugUnit_Anc2110Rcv};

void setUnits(bool active)
{
    static bool opened = [] {
        const std::string name = "orvu-bench-anc-" + std::to_string(getpid());
        shm_unlink(("/" + name).c_str());
        ORVUDebug::SetShareName(name);
        if (ORVUDebug::Open(true) != ORVU_STATUS_SUCCESS)
            std::abort();
        std::atexit([] {
            ORVUDebug::Close(true);
            shm_unlink(("/orvu-bench-anc-" + std::to_string(getpid())).c_str());
        });
        return true;
    }();
    (void)opened;
    for (int32_t unit : kAncUnits)
        ORVUDebug::SetDestination(unit, active ? 1 : 0);
}

ORVUAncillaryData packet(uint8_t did, uint8_t sid, uint16_t line, ORVUAncDataChannel channel, uint32_t dc)
{
    ORVUAncillaryData p;
    p.SetDID(did);
    p.SetSID(sid);
    p.SetLocationLineNumber(line);
    p.SetLocationDataChannel(channel);
    std::vector<uint8_t> payload(dc);
    for (uint32_t i = 0; i < dc; ++i)
        payload[i] = uint8_t(i * 13);
    p.SetPayloadData(payload.data(), dc);
    return p;
}

// A frame's worth: per field ATC, captions and a few larger packets.
ORVUAncillaryList frameList()
{
    ORVUAncillaryList list;
    for (uint16_t base : {uint16_t(9), uint16_t(572)})
    {
        list.AddAncillaryData(packet(0x60, 0x60, base, ORVUAncDataChannel_Y, 16));
        list.AddAncillaryData(packet(0x61, 0x01, uint16_t(base + 1), ORVUAncDataChannel_Y, 73));
        list.AddAncillaryData(packet(0x61, 0x02, uint16_t(base + 1), ORVUAncDataChannel_C, 3));
        for (uint16_t k = 0; k < 6; ++k)
            list.AddAncillaryData(packet(0x41, uint8_t(0x05 + k % 3), uint16_t(base + 2 + k),
                                         k % 2 ? ORVUAncDataChannel_C : ORVUAncDataChannel_Y, 200));
    }
    return list;
}

void copyBytes(benchmark::State& state, const std::vector<uint8_t>& source, size_t bytes)
{
    std::vector<uint8_t> target(bytes);
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

struct VancFrame
{
    VancFrame() : fd(KVX3_STANDARD_1080, KVX3_FBF_10BIT_YCBCR, KVX3_VANCMODE_TALL), bytes(fd.GetTotalBytes())
    {
        KVX3Buffer buffer(bytes.data(), uint32_t(bytes.size()));
        ORVUAncillaryList list = frameList();
        list.GetVANCTransmitData(buffer, fd);
        vancBytes = size_t(fd.GetBytesPerRow(0)) * fd.GetFirstActiveLine();
    }
    KVX3FormatDescriptor fd;
    std::vector<uint8_t> bytes;
    size_t vancBytes;
};

const VancFrame& vancFrame()
{
    static const VancFrame frame;
    return frame;
}

std::vector<uint8_t> rtpField()
{
    std::vector<uint8_t> f1(kFieldBytes), f2(kFieldBytes);
    KVX3Buffer b1(f1.data(), kFieldBytes), b2(f2.data(), kFieldBytes);
    ORVUAncillaryList list = frameList();
    list.SetAllowMultiRTPTransmit(true);
    list.GetIPTransmitData(b1, b2, true, 564);
    return f1;
}

std::vector<uint8_t> gumpFields()
{
    std::vector<uint8_t> both(2 * kFieldBytes);
    KVX3Buffer b1(both.data(), kFieldBytes), b2(both.data() + kFieldBytes, kFieldBytes);
    ORVUAncillaryList list = frameList();
    list.GetTransmitData(b1, b2, false, 564);
    return both;
}

void BM_VancRowsDecode(benchmark::State& state)
{
    setUnits(state.range(0) != 0);
    const VancFrame& frame = vancFrame();
    KVX3Buffer buffer(frame.bytes.data(), uint32_t(frame.bytes.size()));
    ORVUAncillaryList list;
    for (auto _ : state)
    {
        ORVUAncillaryList::SetFromVANCData(buffer, frame.fd, list);
        benchmark::DoNotOptimize(list.CountAncillaryData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.vancBytes));
    state.counters["packets"] = list.CountAncillaryData();
}

void BM_VancRowsMemcpy(benchmark::State& state) { copyBytes(state, vancFrame().bytes, vancFrame().vancBytes); }

void BM_RtpFieldDecode(benchmark::State& state)
{
    setUnits(state.range(0) != 0);
    const std::vector<uint8_t> field = rtpField();
    KVX3Buffer buffer(field.data(), kFieldBytes);
    ORVUAncillaryList list;
    for (auto _ : state)
    {
        ORVUAncillaryList::SetFromDeviceAncBuffers(buffer, KVX3Buffer(), list);
        benchmark::DoNotOptimize(list.CountAncillaryData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFieldBytes);
    state.counters["packets"] = list.CountAncillaryData();
}

void BM_RtpFieldMemcpy(benchmark::State& state) { copyBytes(state, rtpField(), kFieldBytes); }

void BM_GumpFieldsDecode(benchmark::State& state)
{
    setUnits(state.range(0) != 0);
    const std::vector<uint8_t> both = gumpFields();
    KVX3Buffer b1(both.data(), kFieldBytes), b2(both.data() + kFieldBytes, kFieldBytes);
    ORVUAncillaryList list;
    for (auto _ : state)
    {
        ORVUAncillaryList::SetFromDeviceAncBuffers(b1, b2, list, 1);
        benchmark::DoNotOptimize(list.CountAncillaryData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * kFieldBytes);
    state.counters["packets"] = list.CountAncillaryData();
}

void BM_GumpFieldsMemcpy(benchmark::State& state) { copyBytes(state, gumpFields(), 2 * kFieldBytes); }

} // namespace

BENCHMARK(BM_VancRowsDecode)->Arg(0)->Arg(1);
BENCHMARK(BM_VancRowsMemcpy);
BENCHMARK(BM_RtpFieldDecode)->Arg(0)->Arg(1);
BENCHMARK(BM_RtpFieldMemcpy);
BENCHMARK(BM_GumpFieldsDecode)->Arg(0)->Arg(1);
BENCHMARK(BM_GumpFieldsMemcpy);
BENCHMARK_MAIN();
