// ST 2110 anc conversions on the simulated board (a 1080i 29.97 channel 1): playout adds the
// output's VPID and time-code packets in RTP form, capture takes them out of RFC 8331 payloads
// built by a Python peer into the VPID and receive status registers and the frame stamp.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <set>
#include <sstream>

#include "../../orvuanc/test/anc_fixtures.h"
#include "ancillarydata_timecode.h"
#include "ancillarylist.h"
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

}  // namespace ancs2110test
