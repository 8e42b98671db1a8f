// ST 2110 anc conversions on the simulated board (a 1080i 29.97 channel 1): playout adds the
// output's VPID and time-code packets in RTP form, capture takes them out of RFC 8331 payloads
// built by a Python peer into the VPID and receive status registers and the frame stamp. The
// transfers and anc DMA that run the conversions do so through a card that answers ST 2110 and
// anc monitor regions, which no product model has; the anc peer reads what reached the board.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <set>
#include <sstream>

#include "../../orvuanc/test/anc_fixtures.h"
#include "ancillarydata_timecode.h"
#include "ancillarylist.h"
#include "capabilitycard.h"
#include "cardregister_fixture.h"
#include "kvx3autocirculate.h"
#include "kvx3card.h"
#include "pythonpeer.h"
#include "rtpancheaders.h"

namespace ancs2110test {

constexpr uint32_t kVpidA = 0x854A2001, kVpidB = 0x854A2002;
constexpr uint32_t kRegRxSDI1Status = 2048;
constexpr uint32_t kRegEveryFrameTasks = 10270;

// RFC 8331 payloads, one line of hex per field. Input: a JSON list of fields, each a list of
// packets [c, line, offset, s, stream, did, sid, [user data bytes]].
const char* kRtpScript = R"(
import json, struct, sys

def parity(b):
    return b | (0x100 if bin(b).count("1") % 2 else 0x200)

def checksum9(words):
    s = sum(w & 0x1FF for w in words) & 0x1FF
    return s | (0 if s & 0x100 else 0x200)

def pack10(words):
    bits = "".join(format(w & 0x3FF, "010b") for w in words)
    bits += "0" * (-len(bits) % 32)
    return [int(bits[i:i + 32], 2) for i in range(0, len(bits), 32)]

fields = json.load(sys.stdin)
for n, packets in enumerate(fields):
    content = []
    for c, line, offset, s, stream, did, sid, udw in packets:
        words = [parity(did), parity(sid), parity(len(udw))] + [parity(b) for b in udw]
        content.append((c << 31) | ((line & 0x7FF) << 20) | ((offset & 0xFFF) << 8) | (s << 7) | (stream & 0x7F))
        content += pack10(words + [checksum9(words)])
    field = 2 if n == 0 else 3
    header = [(2 << 30) | (1 << 23) | (100 << 16) | (n + 1), 90000, 0x1234, len(content) * 4,
              (len(packets) << 24) | (field << 22)]
    print(struct.pack(">%dI" % (5 + len(content)), *(header + content)).hex())
)";

// ATC user data words (SMPTE 12-1 digits in bits 4-7, the DBB bits in bit 3), for 30 fps.
std::string atcUdw(int h, int m, int s, int f, int dbb1)
{
    const int nib[8] = {f % 10, f / 10, s % 10, s / 10, m % 10, m / 10, h % 10, h / 10};
    std::ostringstream out;
    out << "[";
    for (int i = 0; i < 8; ++i)
        out << (i ? "," : "") << (nib[i] << 4 | ((dbb1 >> (2 * i)) & 1) << 3) << "," << (((dbb1 >> (2 * i + 1)) & 1) << 3);
    out << "]";
    return out.str();
}

// The same user data words as bytes.
std::vector<uint8_t> atcBytes(int h, int m, int s, int f, int dbb1)
{
    const int nib[8] = {f % 10, f / 10, s % 10, s / 10, m % 10, m / 10, h % 10, h / 10};
    std::vector<uint8_t> out;
    for (int i = 0; i < 8; ++i)
    {
        out.push_back(uint8_t(nib[i] << 4 | ((dbb1 >> (2 * i)) & 1) << 3));
        out.push_back(uint8_t(((dbb1 >> (2 * i + 1)) & 1) << 3));
    }
    return out;
}

std::string vpidUdw(uint32_t vpid, int bytes = 4)
{
    std::ostringstream out;
    out << "[";
    for (int i = 0; i < bytes; ++i)
        out << (i ? "," : "") << ((vpid >> (24 - 8 * i)) & 0xFF);
    out << "]";
    return out.str();
}

class S2110Test : public drivertest::CardRegisterTest
{
protected:
    void SetUp() override
    {
        CardRegisterTest::SetUp();
        ORVUDebug::SetDestination(ORVU_DebugUnit_Anc2110Xmit, 1);
        ORVUDebug::SetDestination(ORVU_DebugUnit_Anc2110Rcv, 1);
        mCard.reset(new CKVX3Card(0));
        ASSERT_TRUE(mCard->IsOpen());
    }

    void TearDown() override
    {
        mCard.reset();
        CardRegisterTest::TearDown();
    }

    // Field buffers of 2048 bytes holding the peer's payloads.
    void rtpFields(const std::string& json, KVX3Buffer& f1, KVX3Buffer& f2)
    {
        bool ok = false;
        std::istringstream lines(pythonpeer::run(kRtpScript, json, ok));
        ASSERT_TRUE(ok) << lines.str();
        KVX3Buffer* targets[] = {&f1, &f2};
        std::string hex;
        for (KVX3Buffer* target : targets)
        {
            ASSERT_TRUE(target->Allocate(2048));
            if (!std::getline(lines, hex))
                continue;
            ASSERT_LE(hex.size() / 2, 2048u);
            std::vector<uint8_t> bytes;
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                bytes.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
            ASSERT_TRUE(target->PutU8s(bytes));
        }
    }

    std::unique_ptr<CKVX3Card> mCard;
};

struct Vpid
{
    uint32_t word;
    uint16_t line;
    ORVUAncDataLink link;
    ORVUAncDataStream stream;
};

TEST_F(S2110Test, InterlacedPlayoutInsertsVPIDAAndBOnBothFieldLines)
{
    ASSERT_TRUE(mCard->SetSDIOutVPID(kVpidA, kVpidB, 0));
    ASSERT_TRUE(mBoard->Poke(kRegEveryFrameTasks, 0));  // the channel's own output supplies the VPID
    AUTOCIRCULATE_TRANSFER transfer;
    ASSERT_TRUE(transfer.acANCBuffer.Allocate(2048));
    ASSERT_TRUE(transfer.acANCField2Buffer.Allocate(2048));
    ASSERT_TRUE(mCard->S2110DeviceAncToXferBuffers(KVX3_CHANNEL1, transfer));

    ASSERT_TRUE(ORVURTPAncPayloadHeader::BufferStartsWithRTPHeader(transfer.acANCBuffer));
    ASSERT_TRUE(ORVURTPAncPayloadHeader::BufferStartsWithRTPHeader(transfer.acANCField2Buffer));
    ORVUAncillaryList list;
    ASSERT_GE(ORVUAncillaryList::SetFromDeviceAncBuffers(transfer.acANCBuffer, transfer.acANCField2Buffer, list, 0), 0);
    std::vector<Vpid> found;
    for (uint32_t i = 0; i < list.CountAncillaryData(); ++i)
    {
        const ORVUAncillaryData* p = list.GetAncillaryDataAtIndex(i);
        if (p->GetDID() != 0x41 || p->GetSID() != 0x01)
            continue;
        ASSERT_EQ(p->GetDC(), 4u);
        const uint8_t* b = p->GetPayloadData();
        EXPECT_EQ(p->GetLocationHorizOffset(), 0xFFE);
        found.push_back({uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3],
                         p->GetLocationLineNumber(), p->GetLocationVideoLink(), p->GetLocationDataStream()});
    }
    ASSERT_EQ(found.size(), 4u) << list.CountAncillaryData();
    std::multiset<std::pair<uint32_t, uint16_t>> where;
    for (const Vpid& v : found)
    {
        where.insert({v.word, v.line});
        EXPECT_EQ(v.stream, v.word == kVpidA ? ORVUAncDataStream_1 : ORVUAncDataStream_2);
    }
    EXPECT_EQ(where, (std::multiset<std::pair<uint32_t, uint16_t>>{
                         {kVpidA, 10}, {kVpidA, 572}, {kVpidB, 10}, {kVpidB, 572}}));
    // the built transfer carries no valid output time codes: no ATC packet
    EXPECT_EQ(list.CountAncillaryDataWithType(ORVUAncDataType_Timecode_ATC), 0u);
}

TEST_F(S2110Test, PlayoutTimeCodesFromTheTransfersOutputSlots)
{
    ASSERT_TRUE(mBoard->Poke(kRegEveryFrameTasks, 0));
    AUTOCIRCULATE_TRANSFER transfer;
    ASSERT_TRUE(transfer.acANCBuffer.Allocate(2048));
    ASSERT_TRUE(transfer.acANCField2Buffer.Allocate(2048));
    // SDI 1: VITC1 slot 1, LTC slot 5, VITC2 slot 19 (01:02:03:04 as RP188 words)
    const KVX3_RP188 tc = {0, 0x00030004, 0x00010002};
    for (uint32_t slot : {1u, 5u, 19u})
        std::memcpy(transfer.acOutputTimeCodes.GetHostAddress(slot * 12), &tc, 12);
    ASSERT_TRUE(mCard->S2110DeviceAncToXferBuffers(KVX3_CHANNEL1, transfer));

    ORVUAncillaryList list;
    ASSERT_GE(ORVUAncillaryList::SetFromDeviceAncBuffers(transfer.acANCBuffer, transfer.acANCField2Buffer, list, 0), 0);
    ASSERT_EQ(list.CountAncillaryDataWithType(ORVUAncDataType_Timecode_ATC), 3u);
    std::multiset<std::pair<int, uint16_t>> kinds;
    for (uint32_t i = 0; i < list.CountAncillaryData(); ++i)
    {
        auto* atc = dynamic_cast<ORVUAncillaryData_Timecode_ATC*>(list.GetAncillaryDataAtIndex(i));
        if (!atc)
            continue;
        ORVUAncillaryData_Timecode_ATC_DBB1PayloadType type = ORVUAncillaryData_Timecode_ATC_DBB1PayloadType_Unknown;
        atc->GetDBB1PayloadType(type);
        kinds.insert({int(type), atc->GetLocationLineNumber()});
    }
    // LTC and VITC1 on line 9, VITC2 on the line before the field-2 VPID line
    EXPECT_EQ(kinds, (std::multiset<std::pair<int, uint16_t>>{{0, 9}, {1, 9}, {2, 571}}));
}

TEST_F(S2110Test, PlayoutWithNothingToAddLeavesTheBuffersAlone)
{
    ASSERT_TRUE(mBoard->Poke(kRegEveryFrameTasks, 0));
    AUTOCIRCULATE_TRANSFER transfer;
    ASSERT_TRUE(transfer.acANCBuffer.Allocate(64));
    ASSERT_TRUE(transfer.acANCField2Buffer.Allocate(64));
    std::memset(transfer.acANCBuffer.GetHostPointer(), 0x5A, 64);
    ASSERT_TRUE(mCard->S2110DeviceAncToXferBuffers(KVX3_CHANNEL1, transfer));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(transfer.acANCBuffer.GetU8s(bytes));
    EXPECT_EQ(bytes, std::vector<uint8_t>(64, 0x5A));

    // standard tasks take the VPID of SDI 3, which this model lacks: a verbose warning only
    ASSERT_TRUE(mBoard->Poke(kRegEveryFrameTasks, 1));
    clearReports();
    ASSERT_TRUE(mCard->S2110DeviceAncToXferBuffers(KVX3_CHANNEL1, transfer));
    EXPECT_EQ(countReports("::S2110DeviceAncToXferBuffers: GetSDIOutVPID failed for SDI spigot ", ORVU_DebugSeverity_Warning), 1u)
        << allReports();
    bool addressForm = false;
    for (const auto& r : reports())
        addressForm = addressForm || std::regex_search(r.text, std::regex("^ [0-9A-F]{8,}::S2110DeviceAncToXferBuffers: "));
    EXPECT_TRUE(addressForm) << allReports();

    // a rate or standard the conversions do not take fails them
    ASSERT_TRUE(mBoard->FailRegister(0, 1, EIO));
    EXPECT_FALSE(mCard->S2110DeviceAncToXferBuffers(KVX3_CHANNEL1, transfer));
}

TEST_F(S2110Test, PlayoutOfDeviceFormKeepsThePacketsItBrings)
{
    ASSERT_TRUE(mCard->SetSDIOutVPID(kVpidA, kVpidB, 0));
    ASSERT_TRUE(mBoard->Poke(kRegEveryFrameTasks, 0));
    const std::vector<uint8_t> vpid = ancfixture::gumpPacket(0x41, 0x01, {0x89, 0xCA, 0x00, 0x01}, 10);
    const std::vector<uint8_t> atc = ancfixture::gumpPacket(0x60, 0x60, atcBytes(1, 2, 3, 4, 1), 9);
    AUTOCIRCULATE_TRANSFER transfer;
    ASSERT_TRUE(transfer.acANCBuffer.Allocate(2048));
    ASSERT_TRUE(transfer.acANCField2Buffer.Allocate(2048));
    std::vector<uint8_t> field1 = vpid;
    field1.insert(field1.end(), atc.begin(), atc.end());
    ASSERT_TRUE(transfer.acANCBuffer.PutU8s(field1));
    clearReports();
    ASSERT_TRUE(mCard->S2110DeviceAncToXferBuffers(KVX3_CHANNEL1, transfer));
    EXPECT_EQ(countReports("::S2110DeviceAncToXferBuffers: 1 VPID packet(s) already provided, won't insert any here",
                           ORVU_DebugSeverity_Debug),
              1u)
        << allReports();
    EXPECT_EQ(countReports("::S2110DeviceAncToXferBuffers: ATC and/or VITC packet(s) already provided, won't insert "
                           "any here",
                           ORVU_DebugSeverity_Debug),
              1u);
    // device form in, RTP out, with the packets it brought and no others
    ASSERT_TRUE(ORVURTPAncPayloadHeader::BufferStartsWithRTPHeader(transfer.acANCBuffer));
    ORVUAncillaryList list;
    ASSERT_GE(ORVUAncillaryList::SetFromDeviceAncBuffers(transfer.acANCBuffer, transfer.acANCField2Buffer, list, 0), 0);
    EXPECT_EQ(list.CountAncillaryData(), 2u);
    EXPECT_EQ(list.CountAncillaryDataWithID(0x41, 0x01), 1u);

    // without an output time-code array nothing can be inserted: a warning only
    AUTOCIRCULATE_TRANSFER bare;
    ASSERT_TRUE(bare.acANCBuffer.Allocate(2048));
    ASSERT_TRUE(bare.acANCBuffer.PutU8s(vpid));
    ASSERT_TRUE(bare.acOutputTimeCodes.Deallocate());
    clearReports();
    ASSERT_TRUE(mCard->S2110DeviceAncToXferBuffers(KVX3_CHANNEL1, bare));
    EXPECT_EQ(countReports("::S2110DeviceAncToXferBuffers: Cannot insert ATC/VITC -- Xfer struct has no "
                           "acOutputTimeCodes array!",
                           ORVU_DebugSeverity_Warning),
              1u)
        << allReports();
}

TEST_F(S2110Test, StandardsBeyondTheLineTablesGetNoVPID)
{
    ASSERT_TRUE(mCard->SetSDIOutVPID(kVpidA, 0, 0));
    ASSERT_TRUE(mCard->SetQuadFrameEnable(true, KVX3_CHANNEL1));
    KVX3Standard standard = KVX3_STANDARD_INVALID;
    ASSERT_TRUE(mCard->GetStandard(standard, KVX3_CHANNEL1));
    ASSERT_GT(uint32_t(standard), 11u);  // 3840 interlaced
    KVX3Buffer f1(2048), f2(2048);
    ASSERT_TRUE(mCard->S2110DeviceAncToBuffers(KVX3_CHANNEL1, f1, f2));
    ORVUAncillaryList list;
    ASSERT_GE(ORVUAncillaryList::SetFromDeviceAncBuffers(f1, f2, list, 0), 0);
    EXPECT_EQ(list.CountAncillaryDataWithID(0x41, 0x01), 0u);
    EXPECT_EQ(countReports("No VPID line for standard"), 1u) << allReports();
}

TEST_F(S2110Test, CaptureWritesVPIDRegistersStatusBitsAndTimeCodes)
{
    KVX3Buffer f1, f2;
    rtpFields("[[[0,10,4094,1,0,65,1," + vpidUdw(kVpidA) + "],[0,10,4094,1,1,65,1," + vpidUdw(kVpidB) +
                  "],[0,9,0,1,0,96,96," + atcUdw(1, 2, 3, 4, 1) + "]],[[0,9,0,1,0,96,96," +
                  atcUdw(5, 6, 7, 8, 0) + "]]]",
              f1, f2);
    ASSERT_TRUE(ORVURTPAncPayloadHeader::BufferStartsWithRTPHeader(f1));

    AUTOCIRCULATE_TRANSFER transfer;
    transfer.acANCBuffer = f1;
    transfer.acANCField2Buffer = f2;
    ASSERT_TRUE(mCard->S2110DeviceAncFromXferBuffers(KVX3_CHANNEL1, transfer));
    // the input VPID registers hold the words byte-reversed
    EXPECT_EQ(peek(188), 0x01204A85u);
    EXPECT_EQ(peek(189), 0x02204A85u);
    EXPECT_EQ(peek(kRegRxSDI1Status, 0x300000, 20), 3u);
    KVX3TimeCodes timecodes;
    ASSERT_TRUE(transfer.acTransferStatus.acFrameStamp.GetInputTimeCodes(timecodes, KVX3_CHANNEL1, true));
    ASSERT_EQ(timecodes.count(KVX3TCIndex(1)), 1u);  // SDI 1 VITC1
    // SMPTE 12M digit fields: frames 0-3 and 8-9, seconds 16-19 and 24-26 of the low word;
    // minutes 0-3 and 8-10, hours 16-19 and 24-25 of the high word
    EXPECT_EQ(timecodes[KVX3TCIndex(1)].fLo & 0x070F030F, 0x00030004u);
    EXPECT_EQ(timecodes[KVX3TCIndex(1)].fHi & 0x030F070F, 0x00010002u);
    ASSERT_EQ(timecodes.count(KVX3TCIndex(5)), 1u);  // SDI 1 LTC
    EXPECT_EQ(timecodes[KVX3TCIndex(5)].fLo & 0x070F030F, 0x00070008u);
    EXPECT_EQ(timecodes[KVX3TCIndex(5)].fHi & 0x030F070F, 0x00050006u);
    // the transfer's buffers now hold the device form
    EXPECT_FALSE(ORVURTPAncPayloadHeader::BufferStartsWithRTPHeader(transfer.acANCBuffer));
    std::vector<uint8_t> first;
    ASSERT_TRUE(transfer.acANCBuffer.GetU8s(first, 0, 1));
    EXPECT_EQ(first[0], 0xFF);
    EXPECT_EQ(countReports("WriteSDIInVPID chan=1 VPIDa=0x854A2001 VPIDb=0x854A2002", ORVU_DebugSeverity_Debug), 1u)
        << allReports();

    // FromBuffers applies the time codes in index order (LTC, index 5, stays) and leaves the
    // caller's buffers as they came
    std::vector<uint8_t> before, after;
    ASSERT_TRUE(f1.GetU8s(before));
    ASSERT_TRUE(mCard->S2110DeviceAncFromBuffers(KVX3_CHANNEL1, f1, f2));
    ASSERT_TRUE(f1.GetU8s(after));
    EXPECT_EQ(after, before);
    KVX3_RP188 rp188 = {};
    ASSERT_TRUE(mCard->GetRP188Data(KVX3_CHANNEL1, rp188));
    EXPECT_EQ(rp188.fLo & 0x070F030F, 0x00070008u);
    EXPECT_EQ(rp188.fHi & 0x030F070F, 0x00050006u);
}

TEST_F(S2110Test, CaptureTakesTheLastWholeVPIDAndClearsAbsentBits)
{
    KVX3Buffer f1, f2;
    rtpFields("[[[0,10,4094,1,0,65,1," + vpidUdw(kVpidA) + "],[0,10,4094,1,0,65,1," + vpidUdw(0x89CA0001) +
                  "],[0,10,4094,1,1,65,1," + vpidUdw(kVpidB, 3) + "]],[]]",
              f1, f2);
    ASSERT_TRUE(mBoard->Poke(kRegRxSDI1Status, 0x300000));
    ASSERT_TRUE(mCard->S2110DeviceAncFromBuffers(KVX3_CHANNEL1, f1, f2));
    EXPECT_EQ(peek(188), 0x0100CA89u);
    EXPECT_EQ(peek(kRegRxSDI1Status, 0x300000, 20), 1u);  // the 3-byte VPID B counts for nothing

    KVX3Buffer none1(64), none2(64);
    ASSERT_TRUE(mCard->S2110DeviceAncFromBuffers(KVX3_CHANNEL1, none1, none2));
    EXPECT_EQ(peek(kRegRxSDI1Status, 0x300000, 20), 0u);
}

// ---- Transfers and anc DMA on a card that answers ST 2110

constexpr uint32_t kFrameBytes = 8u << 20;  // the board's reset frame size
constexpr uint32_t kRegAncF1 = 10392, kRegAncF2 = 10393, kRegMonAncF1 = 10389, kRegMonAncF2 = 10390;

class S2110CardTest : public S2110Test
{
protected:
    void SetUp() override
    {
        S2110Test::SetUp();
        ORVUDebug::SetDestination(ORVU_DebugUnit_AutoCirculate, 1);
        mIP.reset(new drivertest::CapabilityCard(0));
        mIP->mBools[kDeviceCanDo2110] = true;
        ASSERT_TRUE(mBoard->Poke(kRegEveryFrameTasks, 0));
        // Offsets from the frame's end: field 1 at 0x1000, field 2 at 0x800, and the monitor
        // regions below each (F2Mon < F2 < F1Mon < F1).
        ASSERT_TRUE(mBoard->Poke(kRegAncF1, 0x1000));
        ASSERT_TRUE(mBoard->Poke(kRegAncF2, 0x800));
        ASSERT_TRUE(mBoard->Poke(kRegMonAncF1, 0xC00));
        ASSERT_TRUE(mBoard->Poke(kRegMonAncF2, 0x400));
    }

    void TearDown() override
    {
        mIP.reset();
        S2110Test::TearDown();
    }

    std::vector<uint8_t> boardBytes(uint64_t address, size_t count)
    {
        std::vector<uint8_t> bytes(count);
        EXPECT_TRUE(mBoard->ReadMemory(address, bytes.data(), count));
        return bytes;
    }

    // The RTP payloads of a field region of the board as the anc tests' ST 2110-40 peer reads
    // them: its JSON list of payloads, each packet as [c, line, did, sid, dc, parity and
    // checksum good].
    std::string peerRead(uint64_t address, size_t count)
    {
        const std::vector<uint8_t> bytes = boardBytes(address, count);
        char path[] = "/tmp/orvukvx3-rtp-XXXXXX";
        const int fd = mkstemp(path);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        ::close(fd);
        const std::string peer = std::string(ORVUKVX3_TEST_DIR) + "/../../orvuanc/test/anc_peer.py";
        bool ok = false;
        const std::string out =
            pythonpeer::run("import runpy, sys\nsys.argv = ['anc_peer.py', 'parse-rtp', sys.stdin.read().strip()]\n"
                            "runpy.run_path('" + peer + "', run_name='__main__')\n",
                            path, ok);
        ::unlink(path);
        EXPECT_TRUE(ok) << out;
        return out;
    }

    // A field buffer of `size` bytes holding the bytes given.
    static void fill(KVX3Buffer& buffer, const std::vector<uint8_t>& bytes, uint32_t size)
    {
        ASSERT_TRUE(buffer.Allocate(size));
        ASSERT_TRUE(buffer.PutU8s(bytes));
    }

    static std::vector<uint8_t> bytesOf(const KVX3Buffer& buffer)
    {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(buffer.GetU8s(bytes));
        return bytes;
    }

    // Frame 10's region `offset` bytes before its end.
    static uint64_t region(uint32_t offset) { return 11ull * kFrameBytes - offset; }

    std::unique_ptr<drivertest::CapabilityCard> mIP;
};

const std::vector<uint8_t> kField1Packet = ancfixture::gumpPacket(0x51, 0x02, {1, 2, 3, 4, 5}, 12);
const std::vector<uint8_t> kField2Packet = ancfixture::gumpPacket(0x52, 0x03, {9, 8, 7}, 580);

TEST_F(S2110CardTest, PlayoutTransferSendsRTPAndHandsTheCallerItsDeviceFormBack)
{
    ASSERT_TRUE(mIP->AutoCirculateInitForOutput(KVX3_CHANNEL1, 0, KVX3_AUDIOSYSTEM_INVALID, 0, 1, 10, 13));
    std::vector<uint32_t> video(1024, 0x12345678);
    AUTOCIRCULATE_TRANSFER transfer(video.data(), 4096);
    fill(transfer.acANCBuffer, kField1Packet, 0x800);
    fill(transfer.acANCField2Buffer, kField2Packet, 0x800);
    const std::vector<uint8_t> caller1 = bytesOf(transfer.acANCBuffer), caller2 = bytesOf(transfer.acANCField2Buffer);
    clearReports();
    ASSERT_TRUE(mIP->AutoCirculateTransfer(KVX3_CHANNEL1, transfer)) << allReports();
    EXPECT_EQ(countReports("disordered"), 0u) << allReports();

    const std::string field1 = peerRead(region(0x1000), 0x800);
    EXPECT_NE(field1.find("\"field\": 2, \"count\": 1, \"packets\": [[0, 12, 81, 2, 5, true]]"), std::string::npos)
        << field1;
    const std::string field2 = peerRead(region(0x800), 0x800);
    EXPECT_NE(field2.find("\"field\": 3, \"count\": 1, \"packets\": [[0, 580, 82, 3, 3, true]]"), std::string::npos)
        << field2;
    EXPECT_EQ(bytesOf(transfer.acANCBuffer), caller1);
    EXPECT_EQ(bytesOf(transfer.acANCField2Buffer), caller2);

    // The product answers no ST 2110: its transfer moves the anc as it is.
    CKVX3Card product(0);
    ASSERT_TRUE(product.AutoCirculateTransfer(KVX3_CHANNEL1, transfer));
    EXPECT_EQ(boardBytes(12ull * kFrameBytes - 0x1000, kField1Packet.size()), kField1Packet);
}

TEST_F(S2110CardTest, MonitorRegionsGetADeviceFormCopyBelowTheRTP)
{
    mIP->mMonitorRegions = true;
    ASSERT_TRUE(mIP->AutoCirculateInitForOutput(KVX3_CHANNEL1, 0, KVX3_AUDIOSYSTEM_INVALID, 0, 1, 10, 13));
    std::vector<uint32_t> video(1024, 0x12345678);
    AUTOCIRCULATE_TRANSFER transfer(video.data(), 4096);
    // Smaller than the field regions (0x800 each): the transfer grows them for itself.
    fill(transfer.acANCBuffer, kField1Packet, 64);
    fill(transfer.acANCField2Buffer, kField2Packet, 64);
    const std::vector<uint8_t> caller1 = bytesOf(transfer.acANCBuffer);
    clearReports();
    ASSERT_TRUE(mIP->AutoCirculateTransfer(KVX3_CHANNEL1, transfer)) << allReports();
    EXPECT_EQ(countReports("disordered"), 0u) << allReports();

    // Each field's RTP region ends where its monitor region begins, which holds the caller's
    // device-form bytes.
    const std::string field1 = peerRead(region(0x1000), 0x400);
    EXPECT_NE(field1.find("\"packets\": [[0, 12, 81, 2, 5, true]]"), std::string::npos) << field1;
    EXPECT_EQ(boardBytes(region(0xC00), kField1Packet.size()), kField1Packet);
    const std::string field2 = peerRead(region(0x800), 0x400);
    EXPECT_NE(field2.find("\"packets\": [[0, 580, 82, 3, 3, true]]"), std::string::npos) << field2;
    EXPECT_EQ(boardBytes(region(0x400), kField2Packet.size()), kField2Packet);
    EXPECT_EQ(bytesOf(transfer.acANCBuffer), caller1);

    // RTP from the caller: the monitor regions get the device form of its packets.
    KVX3Buffer f1, f2;
    rtpFields("[[[0,12,0,1,0,81,2,[1,2,3,4,5]]],[[0,580,0,1,0,82,3,[9,8,7]]]]", f1, f2);
    AUTOCIRCULATE_TRANSFER rtp;
    rtp.acANCBuffer = f1;
    rtp.acANCField2Buffer = f2;
    ASSERT_TRUE(mIP->S2110DeviceAncToXferBuffers(KVX3_CHANNEL1, rtp));
    std::vector<uint8_t> kept, sent;
    ASSERT_TRUE(rtp.acANCBuffer.GetU8s(kept, 0, 0x400));
    ASSERT_TRUE(f1.GetU8s(sent, 0, 0x400));
    EXPECT_EQ(kept, sent);  // the RTP region stays as the caller wrote it
    ORVUAncillaryList monitors;
    const KVX3Buffer mon1(rtp.acANCBuffer.GetHostAddress(0x400), 0x400);
    const KVX3Buffer mon2(rtp.acANCField2Buffer.GetHostAddress(0x400), 0x400);
    ASSERT_FALSE(ORVURTPAncPayloadHeader::BufferStartsWithRTPHeader(mon1));
    ASSERT_GE(ORVUAncillaryList::SetFromDeviceAncBuffers(mon1, mon2, monitors, 0), 0);
    ASSERT_EQ(monitors.CountAncillaryData(), 2u);
    std::vector<uint8_t> monitorBytes;
    ASSERT_TRUE(mon1.GetU8s(monitorBytes, 0, kField1Packet.size()));
    EXPECT_EQ(monitorBytes, kField1Packet);
    ASSERT_TRUE(mon2.GetU8s(monitorBytes, 0, kField2Packet.size()));
    EXPECT_EQ(monitorBytes, kField2Packet);
}

TEST_F(S2110CardTest, DisorderedMonitorRegionsAreReportedAndTheTransferGoesOn)
{
    mIP->mMonitorRegions = true;
    ASSERT_TRUE(mBoard->Poke(kRegMonAncF1, 0x600));  // below field 2's region
    ASSERT_TRUE(mIP->AutoCirculateInitForOutput(KVX3_CHANNEL1, 0, KVX3_AUDIOSYSTEM_INVALID, 0, 1, 10, 13));
    std::vector<uint32_t> video(1024, 0x12345678);
    AUTOCIRCULATE_TRANSFER transfer(video.data(), 4096);
    fill(transfer.acANCBuffer, kField1Packet, 0x800);
    const std::vector<uint8_t> caller1 = bytesOf(transfer.acANCBuffer);
    clearReports();
    ASSERT_TRUE(mIP->AutoCirculateTransfer(KVX3_CHANNEL1, transfer)) << allReports();
    EXPECT_EQ(countReports("::AutoCirculateTransfer: UlmoIP 2110 playout anc rgns disordered (offsets from bottom): "
                           "F2Mon=00000400 F2=00000800 F1Mon=00000600 F1=00001000",
                           ORVU_DebugSeverity_Warning),
              1u)
        << allReports();
    // Without ordered monitor regions the whole field region carries RTP.
    const std::string field1 = peerRead(region(0x1000), 0x800);
    EXPECT_NE(field1.find("\"packets\": [[0, 12, 81, 2, 5, true]]"), std::string::npos) << field1;
    EXPECT_EQ(bytesOf(transfer.acANCBuffer), caller1);
}

TEST_F(S2110CardTest, AncDMAConvertsOnTheWayOutAndReadsVPIDsOnTheWayIn)
{
    ASSERT_TRUE(mIP->SetFrameBufferSize(KVX3_FRAMESIZE_8MB));
    ASSERT_TRUE(mIP->SetSDIOutVPID(kVpidA, kVpidB, 0));
    KVX3Buffer f1, f2;
    fill(f1, kField1Packet, 0x800);
    fill(f2, kField2Packet, 0x800);
    ASSERT_TRUE(mIP->DMAWriteAnc(10, f1, f2, KVX3_CHANNEL1));
    // The output's VPIDs join the caller's packets, all in RTP.
    const std::string field1 = peerRead(region(0x1000), 0x800);
    for (const char* packet : {"[0, 12, 81, 2, 5, true]", "[0, 10, 65, 1, 4, true]"})
        EXPECT_NE(field1.find(packet), std::string::npos) << packet << field1;
    const std::string field2 = peerRead(region(0x800), 0x800);
    for (const char* packet : {"[0, 580, 82, 3, 3, true]", "[0, 572, 65, 1, 4, true]"})
        EXPECT_NE(field2.find(packet), std::string::npos) << packet << field2;

    // No field-2 buffer: the call lends itself one, so field 2's time code and VPIDs still go
    // out; with no buffer at all nothing is written.
    KVX3Buffer only1, none2;
    fill(only1, kField1Packet, 0x800);
    ASSERT_TRUE(mIP->DMAWriteAnc(11, only1, none2, KVX3_CHANNEL1));
    EXPECT_TRUE(none2.IsNULL());
    const std::string lent = peerRead(12ull * kFrameBytes - 0x800, 0x800);
    EXPECT_NE(lent.find("\"field\": 3, \"count\": 3, \"packets\": [[0, 571, 96, 96, 16, true], "
                        "[0, 572, 65, 1, 4, true], [0, 572, 65, 1, 4, true]]"), std::string::npos)
        << lent;
    KVX3Buffer none1;
    EXPECT_FALSE(mIP->DMAWriteAnc(11, none1, none2, KVX3_CHANNEL1));

    // In: the peer's RTP in frame 12 reaches the SDI input VPID registers.
    KVX3Buffer in1, in2;
    rtpFields("[[[0,10,4094,1,0,65,1," + vpidUdw(kVpidA) + "]],[]]", in1, in2);
    ASSERT_TRUE(mBoard->WriteMemory(13ull * kFrameBytes - 0x1000, in1.GetHostPointer(), 0x800));
    KVX3Buffer read1(0x800), read2(0x800);
    ASSERT_TRUE(mIP->DMAReadAnc(12, read1, read2, KVX3_CHANNEL1));
    EXPECT_EQ(bytesOf(read1), bytesOf(in1));  // the caller gets the RTP as it lay
    EXPECT_EQ(peek(188), 0x01204A85u);
    EXPECT_EQ(peek(kRegRxSDI1Status, 0x300000, 20), 1u);
}

}  // namespace ancs2110test
